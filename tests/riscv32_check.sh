#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The tables on a 32-bit RISC-V (rv32imac): examples/firmware built with the
# sources and the generator of this build, in the layout given, then its
# check program run on QEMU's virt board in the folder of the dumps; see
# on_target.sh.
# Usage: riscv32_check.sh <checkout> <scratch folder> <generator> INT|COMPACT
# Exits 77 (skipped) when riscv64-unknown-elf-gcc, its C library (picolibc)
# or qemu-system-riscv32 is missing.
set -euo pipefail
. "$1/tests/on_target.sh"
need_program riscv64-unknown-elf-gcc gcc-riscv64-unknown-elf
need_library riscv64-unknown-elf-gcc picolibc.specs picolibc-riscv64-unknown-elf
need_program qemu-system-riscv32 qemu-system-misc

# Without firmware (-bios none) the board starts the program itself;
# semihosting's console is QEMU's standard output.
check_on_target "$1" "$2" "$3" "$4" riscv32-unknown-elf.cmake "RISC-V rv32imac" \
  qemu-system-riscv32 -M virt -bios none -display none -monitor none -serial none \
  -chardev stdio,id=console -semihosting-config enable=on,target=native,chardev=console -kernel
