# SPDX-License-Identifier: MIT
# A bare-metal toolchain file of the usual kind: GCC for Arm Cortex-M4 with
# hardware floating point, newlib without an operating system.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_C_FLAGS_INIT "-mcpu=cortex-m4 -mthumb -mfloat-abi=hard -mfpu=fpv4-sp-d16")
# Each program names its C library's system layer: --specs=nosys.specs for
# none, --specs=rdimon.specs for semihosting.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--gc-sections")
# Compiler checks link no program: there is no target to run one on.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# Libraries and headers come from the target's world, programs from the host's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
