#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the program and the unit tests for another Linux host with Debian's
# cross compiler and runs both under qemu-user: the eight files the program
# writes must match the pinned digests, and every unit test must pass there.
# GoogleTest is built for that host from the sources Debian's libgtest-dev
# ships.
# Usage: tools/cross_check.sh <triple> <qemu name> [build directory]
#   e.g. tools/cross_check.sh s390x-linux-gnu s390x build-s390x
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
triple=$1
qemu=qemu-$2
build=$(mkdir -p "${3:-$root/build-$2}" && cd "${3:-$root/build-$2}" && pwd)
processor=${triple%%-*}
emulator="$qemu;-L;/usr/$triple"

# The same compiler and host description for GoogleTest and for the project.
cross=(-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$processor"
       -DCMAKE_C_COMPILER="$triple-gcc" -DCMAKE_CXX_COMPILER="$triple-g++"
       -DCMAKE_CROSSCOMPILING_EMULATOR="$emulator" -DCMAKE_BUILD_TYPE=Release)

bash "$root/tools/build_googletest.sh" "$build/gtest" "${cross[@]}"

cmake -S "$root" -B "$build/project" "${cross[@]}" -DCMAKE_PREFIX_PATH="$build/gtest" >/dev/null
cmake --build "$build/project" -j2 --target dsp_init_tables unit_tests

run="$build/run"
rm -rf "$run" && mkdir "$run"
(cd "$run" && "$qemu" -L "/usr/$triple" "$build/project/dsp_init_tables")
cmake -DDIR="$run" -P "$root/tests/check_digests.cmake"
ctest --test-dir "$build/project" -L unit -j2 --output-on-failure | tail -3
echo "$triple under $qemu: the pinned files and the unit tests"
