#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tables on the target's instruction set: examples/firmware built for a
# Cortex-M4 with the sources and the generator of this build (building it is
# what the firmware tests check), then its check program run on QEMU's
# mps2-an386 board in the folder of the dumps.
# It reads every entry of the four tables through the shipped reader and
# compares it with the dumps, read from the host through semihosting.
# Usage: cortex_m4_check.sh <checkout> <scratch folder> <generator>
# Exits 77 (skipped) when arm-none-eabi-gcc, its C library or qemu-system-arm
# is missing.
set -euo pipefail
root=$1 build=$2 generator=$3
for tool in arm-none-eabi-gcc:gcc-arm-none-eabi qemu-system-arm:qemu-system-arm; do
  if ! command -v "${tool%%:*}" >/dev/null; then
    echo "skipped: ${tool%%:*} not found (Debian package ${tool#*:})"
    exit 77
  fi
done
if [ "$(arm-none-eabi-gcc -print-file-name=nosys.specs)" = nosys.specs ]; then
  echo "skipped: arm-none-eabi-gcc has no C library (Debian package libnewlib-arm-none-eabi)"
  exit 77
fi

rm -rf "$build"
env -u CC -u CXX -u CFLAGS -u CXXFLAGS -u LDFLAGS \
  cmake -S "$root/examples/firmware" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$root/examples/firmware/arm-none-eabi.cmake" \
  -DDSP_INIT_TABLES_SOURCE_DIR="$root" -DDSP_INIT_TABLES_GENERATOR="$generator" >/dev/null
env -u CC -u CXX -u CFLAGS -u CXXFLAGS -u LDFLAGS cmake --build "$build" --target firmware_check >/dev/null

cd "$build/tables"
output=$(timeout 300 qemu-system-arm -M mps2-an386 -cpu cortex-m4 -nographic -monitor none -serial none \
  -semihosting-config enable=on,target=native -kernel "$build/firmware_check")
echo "$output"
[ "$output" = "Cortex-M4: 950272 of 950272 entries of the four tables agree with the dumps" ]
