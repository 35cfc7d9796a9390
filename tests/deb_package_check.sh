#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Debian package of a build with cpack and checks it: a valid
# name, a maintainer, dependencies, the program, the CMake package and the
# README inside; the program extracted from it writes the pinned files.
# Exits 77 (skipped) where dpkg-deb is missing.
# Usage: deb_package_check.sh <source root> <build directory> <scratch directory>
set -euo pipefail
root=$1 build=$2 scratch=$3
command -v dpkg-deb >/dev/null || { echo "skipped: dpkg-deb missing (Debian package dpkg)"; exit 77; }
fail() { echo "deb package check: $*" >&2; exit 1; }

rm -rf "$scratch" && mkdir -p "$scratch"
(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >/dev/null)
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made: $(ls "$scratch/out")"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" =~ ^[a-z0-9][a-z0-9.+-]+$ ]] || fail "not a Debian package name: $(field Package)"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "no maintainer or description"
[[ "$(field Depends)" == *libc6* ]] || fail "no dependency on the C library: $(field Depends)"

listing=$(dpkg-deb -c "$deb")
for f in ./usr/bin/dsp_init_tables \
         ./usr/include/dsp_init_tables_reader.h \
         ./usr/lib/cmake/dsp_init_tables/dsp_init_tables-config.cmake \
         ./usr/lib/cmake/dsp_init_tables/dsp_init_tables-config-version.cmake \
         ./usr/lib/cmake/dsp_init_tables/dsp_init_tables-targets.cmake \
         ./usr/lib/cmake/dsp_init_tables/dsp_init_tables_add.cmake \
         ./usr/share/doc/dsp-init-tables/README.md; do
  grep -q " $f\$" <<<"$listing" || fail "$f is not in $(basename "$deb")"
done

dpkg-deb -x "$deb" "$scratch/root"
mkdir "$scratch/run"
(cd "$scratch/run" && "$scratch/root/usr/bin/dsp_init_tables")
cmake -DDIR="$scratch/run" -P "$root/tests/check_digests.cmake"
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"
