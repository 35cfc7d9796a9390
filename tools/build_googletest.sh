#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds GoogleTest from the sources Debian's libgtest-dev ships, for the
# host the given CMake options describe, and installs it into <prefix>
# once (a later call finds it there).
# Usage: tools/build_googletest.sh <prefix> [cmake option...]
set -euo pipefail
prefix=$1
shift
if [ ! -f "$prefix/done" ]; then
  # unoptimised: its own speed is not what the tests measure, and it
  # builds in half the time
  cmake -S /usr/src/googletest -B "$prefix-build" "$@" -DCMAKE_BUILD_TYPE= -DBUILD_GMOCK=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$prefix-build" -j2 >/dev/null
  cmake --install "$prefix-build" >/dev/null
  touch "$prefix/done"
fi
