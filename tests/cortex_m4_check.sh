#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tables on the target's instruction set: examples/firmware built for a
# Cortex-M4 with the sources and the generator of this build (building it is
# what the firmware tests check), in the layout given, then its check
# program run on QEMU's mps2-an386 board in the folder of the dumps; see
# on_target.sh.
# Usage: cortex_m4_check.sh <checkout> <scratch folder> <generator> INT|COMPACT
# Exits 77 (skipped) when arm-none-eabi-gcc, its C library or qemu-system-arm
# is missing.
set -euo pipefail
. "$1/tests/on_target.sh"
need_program arm-none-eabi-gcc gcc-arm-none-eabi
need_library arm-none-eabi-gcc nosys.specs libnewlib-arm-none-eabi
need_program qemu-system-arm qemu-system-arm

check_on_target "$1" "$2" "$3" "$4" arm-none-eabi.cmake Cortex-M4 \
  qemu-system-arm -M mps2-an386 -cpu cortex-m4 -nographic -monitor none -serial none \
  -semihosting-config enable=on,target=native -kernel
