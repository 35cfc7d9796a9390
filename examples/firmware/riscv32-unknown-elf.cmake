# SPDX-License-Identifier: MIT
# A bare-metal toolchain file for 32-bit RISC-V, rv32imac (integer,
# multiply, atomics, compressed; no floating point): GCC for RISC-V, whose
# 32-bit libraries come with -march/-mabi, and picolibc without an
# operating system.  --specs=picolibc.specs gives picolibc's headers to
# the compiler and its library, start-up code and linker script to the
# linker.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR riscv32)
set(CMAKE_C_COMPILER riscv64-unknown-elf-gcc)
set(CMAKE_C_FLAGS_INIT "-march=rv32imac -mabi=ilp32 --specs=picolibc.specs")
# Each program names its C library's system layer: none, or
# --oslib=semihost --crt0=semihost for semihosting.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--gc-sections")
# Compiler checks link no program: there is no target to run one on.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# Libraries and headers come from the target's world, programs from the host's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
