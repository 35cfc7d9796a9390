#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A firmware for an Arm Cortex-M4, built with a bare-metal toolchain file
# from examples/firmware, with the generator run on the build host:
#   - the eight files match the pinned digests;
#   - the image is an Arm executable holding each of the four arrays whole;
#   - the parent's CMAKE_BUILD_TYPE is left as the parent set it (empty).
# The generator comes from the sources (subdirectory), the installed package
# (package), or the sources with an installed program named instead (named);
# cross_environment is subdirectory with CC, CXX and their flags exported
# for the Arm target, as some firmware setups do: the host build of the
# generator must ignore them; nested_host_build is cross_environment with a
# host compiler named whose options the build does not know by its name (a
# link to c++ called host-compiler), so that the host build is a nested
# CMake build, which must ignore them too.  nested_host_build also
# configures (only) a build whose c++ on the PATH says it makes programs
# for 32-bit x86 (-dumpmachine: i686-linux-gnu), as under an amd64 kernel
# with an i386 userland: the host build must be the nested one there too.
# Usage: firmware_check.sh <checkout> <scratch folder> subdirectory|cross_environment|nested_host_build|package|named [prefix]
# Exits 77 (skipped) when arm-none-eabi-gcc or its C library is missing.
set -euo pipefail
root=$1 build=$2 how=$3 prefix=${4:-}
if ! command -v arm-none-eabi-gcc >/dev/null; then
  echo "skipped: arm-none-eabi-gcc not found (Debian packages gcc-arm-none-eabi libnewlib-arm-none-eabi)"
  exit 77
fi
# the compiler names a file it has; a bare name for one it lacks
if [ "$(arm-none-eabi-gcc -print-file-name=nosys.specs)" = nosys.specs ]; then
  echo "skipped: arm-none-eabi-gcc has no C library (Debian package libnewlib-arm-none-eabi)"
  exit 77
fi
fail() { echo "firmware check ($how): $*" >&2; exit 1; }

environment=(env -u CC -u CXX -u CFLAGS -u CXXFLAGS -u LDFLAGS)
case $how in
  subdirectory) source=(-DDSP_INIT_TABLES_SOURCE_DIR="$root") ;;
  cross_environment|nested_host_build)
    source=(-DDSP_INIT_TABLES_SOURCE_DIR="$root")
    environment=(env CC=arm-none-eabi-gcc CXX=arm-none-eabi-g++ CFLAGS="-mthumb -mcpu=cortex-m4"
                 CXXFLAGS="-mthumb -mcpu=cortex-m4" LDFLAGS="-mthumb -mcpu=cortex-m4")
    if [ "$how" = nested_host_build ]; then
      host_cxx=$(command -v c++) || { echo "skipped: no c++ on the PATH"; exit 77; }
      mkdir -p "$build.bin" && ln -sfn "$host_cxx" "$build.bin/host-compiler"
      source+=(-DDSP_INIT_TABLES_HOST_CXX_COMPILER="$build.bin/host-compiler")
    fi ;;
  package) source=(-DCMAKE_PREFIX_PATH="$prefix") ;;
  named) source=(-DDSP_INIT_TABLES_SOURCE_DIR="$root"
                 -DDSP_INIT_TABLES_GENERATOR="$prefix/bin/dsp_init_tables") ;;
  *) fail "unknown way '$how'" ;;
esac
rm -rf "$build"
"${environment[@]}" cmake -S "$root/examples/firmware" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$root/examples/firmware/arm-none-eabi.cmake" "${source[@]}"
"${environment[@]}" cmake --build "$build"

tables="$build/tables"
cmake -DDIR="$tables" -P "$root/tests/check_digests.cmake"

image="$build/firmware"
readelf -h "$image" | grep -q 'Machine: *ARM$' || fail "$image is no Arm image"
readelf -h "$image" | grep -q 'Type: *EXEC' || fail "$image is no executable"
for name in tpb tpbp tpmb tpmbp; do
  # every value of the file, and each row's lo and hi, ends in a comma
  count=$(tr -cd , <"$tables/dsp_init_${name}0.inc" | wc -c)
  size=$(arm-none-eabi-nm -S "$image" | awk -v s="init_$name" '$4 == s { print $2 }')
  size=$((16#${size:-0}))
  [ "$size" = $((count * 4)) ] || fail "init_$name holds ${size:-no} bytes, not $count ints"
  echo "init_$name: $count ints, $size bytes in the image"
done

if [ "$how" = named ] && [ -e "$build/dsp_init_tables/host" ]; then
  fail "built a generator although one was named"
fi
# The host build a nested CMake build where, and only where, the compiler's
# options are not known by its name.
case $how in
  subdirectory|cross_environment) [ ! -e "$build/dsp_init_tables/host/CMakeCache.txt" ] ||
    fail "the generator was built in a nested CMake build, not by one command" ;;
  nested_host_build) [ -f "$build/dsp_init_tables/host/CMakeCache.txt" ] ||
    fail "the generator was not built in a nested CMake build" ;;
esac
if [ "$how" = nested_host_build ]; then
  # A c++ that answers -dumpmachine as a compiler for i686 and hands every
  # other call to the real one.
  rm -rf "$build.i686" && mkdir -p "$build.i686/bin"
  printf '#!/bin/sh
# SPDX-License-Identifier: MIT
[ "$1" != -dumpmachine ] || { echo i686-linux-gnu; exit 0; }
exec "%s" "$@"
' \
    "$host_cxx" >"$build.i686/bin/c++"
  chmod +x "$build.i686/bin/c++"
  PATH="$build.i686/bin:$PATH" "${environment[@]}" cmake -S "$root/examples/firmware" -B "$build.i686/build" \
    -DCMAKE_TOOLCHAIN_FILE="$root/examples/firmware/arm-none-eabi.cmake" -DDSP_INIT_TABLES_SOURCE_DIR="$root" >/dev/null
  grep -r -q -F -e -DDSP_INIT_TABLES_PROGRAM_ONLY=ON --include=build.ninja --include=build.make "$build.i686/build" ||
    fail "with a c++ for i686 the generator is not built in a nested CMake build"
fi

build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -z "$build_type" ] || fail "the parent's CMAKE_BUILD_TYPE became '$build_type'"
echo "firmware check ($how) passed"
