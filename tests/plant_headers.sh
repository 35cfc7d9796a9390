#!/bin/sh
# SPDX-License-Identifier: MIT
# Plants in an installed prefix's include folder two headers of the C
# library's names, stdint.h and stdio.h, that stop any compile including
# them.  Where the package is installed under /usr, that folder is the
# build host's /usr/include, whose headers break a cross build: nothing of
# it but the reader's own folder may reach a consumer's include path.
# Usage: plant_headers.sh <include folder>
set -eu
mkdir -p "$1"
for name in stdint.h stdio.h; do
  printf '#error "the include folder of the prefix is on the include path (%s)"\n' "$name" >"$1/$name"
done
