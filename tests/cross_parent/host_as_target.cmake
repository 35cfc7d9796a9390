# SPDX-License-Identifier: MIT
# A cross build whose target happens to be the build host: CMake takes it
# as cross compiling (CMAKE_CROSSCOMPILING), with the target's root and the
# find-root modes a firmware toolchain file sets, and any host C compiler
# will do.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR host)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# The target's libraries and headers would be here (it holds none).
set(CMAKE_FIND_ROOT_PATH "${CMAKE_CURRENT_LIST_DIR}/target_root")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
