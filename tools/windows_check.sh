#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the static Windows executable with mingw-w64 and runs it under wine:
#   0. a static executable: no DLLs beyond the system's;
#   1. in a fresh folder: exit 0, nothing printed, the eight pinned files;
#   2. over current files: all left untouched; over existing files of
#      other content: all eight replaced;
#   3. over a read-only file: refused, nothing changed (the file stays
#      read-only), nothing left over;
#   4. with a directory at an output name: non-zero exit, nothing changed;
#   5. output directories of 300 and 1,000 characters, and one whose name
#      is not ASCII: the pinned files there, and --check finds them current;
#   6. the unit tests, the table of faults on the Windows calls among them,
#      built with GoogleTest from Debian's sources;
#   7. the release zip (cpack -G ZIP): unpacked, its program writes the
#      pinned files, and find_package finds the program in its folder.
# Usage: tools/windows_check.sh [build directory]   (default: build-windows)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${1:-$root/build-windows}" && cd "${1:-$root/build-windows}" && pwd)

cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DBUILD_TESTING=OFF
cmake --build "$build" -j2
exe="$build/dsp_init_tables.exe"

# Self-contained: only DLLs that every Windows has.
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')
for dll in $dlls; do
  case "${dll,,}" in kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*) ;;
    *) echo "windows check: $exe needs $dll" >&2; exit 1 ;;
  esac
done

export WINEPREFIX="$build/wine" WINEDEBUG=-all
wineboot -i >/dev/null 2>&1 || true # make the prefix once, before anything is timed or read

names=(dsp_init_tpb0.inc tpb0.dmp dsp_init_tpbp0.inc tpbp0.dmp
       dsp_init_tpmb0.inc tpmb0.dmp dsp_init_tpmbp0.inc tpmbp0.dmp)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
work="$scratch/work"
mkdir "$work"

fail() { echo "windows check: $*" >&2; exit 1; }

# Runs the program in $work; sets status, and out/err to what it printed.
run() {
  status=0
  (cd "$work" && wine "$exe" >"$scratch/out" 2>"$scratch/err") || status=$?
  out=$(cat "$scratch/out")
  err=$(cat "$scratch/err")
}

check_pinned() {
  cmake -DDIR="$work" -P "$root/tests/check_digests.cmake" >/dev/null || fail "$1: bytes differ"
  [ "$(ls -A "$work" | wc -l)" -eq 8 ] || fail "$1: files besides the eight: $(ls -A "$work")"
}

run
[ "$status" -eq 0 ] && [ -z "$out$err" ] || fail "fresh run: status $status, printed '$out$err'"
check_pinned "fresh run"

# A rerun over current files leaves them untouched: same inode, same time.
before=$(cd "$work" && stat -c '%n %i %.9Y' "${names[@]}")
sleep 0.05
run
[ "$status" -eq 0 ] && [ -z "$out$err" ] || fail "rerun: status $status, printed '$out$err'"
[ "$(cd "$work" && stat -c '%n %i %.9Y' "${names[@]}")" = "$before" ] || fail "rerun touched current files"
check_pinned "rerun"

for f in "${names[@]}"; do echo "old content of $f" >"$work/$f"; done
run
[ "$status" -eq 0 ] || fail "run over old files: status $status: $err"
check_pinned "run over old files"

# A read-only output: Windows replaces no read-only file, so the run is
# refused before anything is moved, and the file stays read-only.
for f in "${names[@]}"; do echo "old content of $f" >"$work/$f"; done
chmod a-w "$work/tpmb0.dmp"
run
[ "$status" -eq 1 ] || fail "read-only file: status $status"
case "$err" in *"cannot replace tpmb0.dmp"*) ;; *) fail "read-only file: message '$err'" ;; esac
for f in "${names[@]}"; do
  [ "$(cat "$work/$f")" = "old content of $f" ] || fail "read-only file: $f changed"
done
[ "$(stat -c %a "$work/tpmb0.dmp")" = 444 ] || fail "read-only file: mode now $(stat -c %a "$work/tpmb0.dmp")"
[ "$(ls -A "$work" | wc -l)" -eq 8 ] || fail "read-only file: files left: $(ls -A "$work")"
rm -f "$work"/*

for f in "${names[@]}"; do echo "old content of $f" >"$work/$f"; done
rm "$work/tpbp0.dmp" && mkdir "$work/tpbp0.dmp"
run
[ "$status" -ne 0 ] || fail "directory at tpbp0.dmp: exit status 0"
case "$err" in *tpbp0.dmp*) ;; *) fail "directory at tpbp0.dmp: message '$err'" ;; esac
for f in "${names[@]}"; do
  [ "$f" = tpbp0.dmp ] && continue
  [ "$(cat "$work/$f")" = "old content of $f" ] || fail "directory at tpbp0.dmp: $f changed"
done
[ -d "$work/tpbp0.dmp" ] && [ "$(ls -A "$work" | wc -l)" -eq 8 ] || fail "temporaries left: $(ls -A "$work")"

# Output directories beyond the 260 characters of the old Windows calls, and
# one whose name is not ASCII, given relative to the working folder.
long300=$(printf 'd%.0s' {1..150})/$(printf 'e%.0s' {1..149})
long1000=$(printf '%s/' "$(printf 'f%.0s' {1..199})" "$(printf 'g%.0s' {1..199})" \
  "$(printf 'h%.0s' {1..199})" "$(printf 'i%.0s' {1..199})")$(printf 'j%.0s' {1..199})
for d in "$long300" "$long1000" "tablés"; do
  rm -rf "$work" && mkdir -p "$work/$d"
  (cd "$work" && wine "$exe" -o "$d" && wine "$exe" --check -o "$d") >"$scratch/err" 2>&1 ||
    fail "output directory of ${#d} characters: $(cat "$scratch/err")"
  cmake -DDIR="$work/$d" -P "$root/tests/check_digests.cmake" >/dev/null ||
    fail "output directory of ${#d} characters: bytes differ"
  [ "$(ls -A "$work/$d" | wc -l)" -eq 8 ] || fail "output directory ${#d}: $(ls -A "$work/$d")"
done

# The unit tests for Windows, run under wine.  GoogleTest needs the posix
# thread model of mingw-w64.
tests="$build/tests-build"
windows_tests=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DMINGW_THREADS=posix
               -DCMAKE_BUILD_TYPE=Release)
bash "$root/tools/build_googletest.sh" "$tests/gtest" "${windows_tests[@]}"
cmake -S "$root" -B "$tests/project" "${windows_tests[@]}" -DGTest_DIR="$tests/gtest/lib/cmake/GTest" \
  -DCMAKE_CROSSCOMPILING_EMULATOR=wine >/dev/null
cmake --build "$tests/project" -j2 --target unit_tests >/dev/null
(cd "$scratch" && wine "$tests/project/tests/unit_tests.exe") >"$scratch/unit" 2>&1 ||
  { cat "$scratch/unit"; fail "unit tests under wine"; }
unit_note=$(tail -1 "$scratch/unit")

# The release zip, unpacked in a scratch folder as a user would.
rm -f "$build"/dsp_init_tables-*.zip
(cd "$build" && cpack -G ZIP >/dev/null)
zips=("$build"/dsp_init_tables-*.zip)
[ ${#zips[@]} -eq 1 ] && [ -f "${zips[0]}" ] || fail "cpack made: $(ls "$build"/*.zip 2>&1)"
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "${zips[0]}")
prefix=$(echo "$scratch"/unpacked/*)
for f in bin/dsp_init_tables.exe share/doc/dsp-init-tables/README.md share/doc/dsp-init-tables/LICENSE \
         lib/cmake/dsp_init_tables/dsp_init_tables-config.cmake; do
  [ -f "$prefix/$f" ] || fail "release zip: no $f in $(cd "$prefix" && find . -type f)"
done
rm -rf "$work" && mkdir "$work"
(cd "$work" && wine "$prefix/bin/dsp_init_tables.exe")
check_pinned "program from the release zip"
# find_package resolves the program inside the unpacked folder.
mkdir "$scratch/finder"
cat >"$scratch/finder/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(finder LANGUAGES NONE)
find_package(dsp_init_tables 1 REQUIRED)
get_target_property(program dsp_init_tables::dsp_init_tables LOCATION)
message(STATUS "program: ${program}")
CMAKE
found=$(cmake -S "$scratch/finder" -B "$scratch/finder/build" -DCMAKE_PREFIX_PATH="$prefix" |
        sed -n 's/^-- program: //p')
[ "$found" = "$prefix/bin/dsp_init_tables.exe" ] || fail "find_package gives '$found'"
zip_note="$(basename "${zips[0]}"), $(stat -c %s "${zips[0]}") bytes"

echo "windows check passed ($dlls): pinned bytes, replacement, failures change nothing, long and"
echo "  non-ASCII output directories; unit tests: $unit_note; $zip_note"
