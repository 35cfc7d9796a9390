#!/usr/bin/env bash
# Builds the static Windows executable with mingw-w64 and runs it under wine:
#   0. a static executable: no DLLs beyond the system's;
#   1. in a fresh folder: exit 0, nothing printed, the eight pinned files;
#   2. over existing files of other content: all eight replaced;
#   3. over a read-only file: all replaced, or none, and nothing left over;
#   4. with a directory at an output name: non-zero exit, nothing changed;
#   5. the release zip (cpack -G ZIP): unpacked, its program writes the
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

for f in "${names[@]}"; do echo "old content of $f" >"$work/$f"; done
run
[ "$status" -eq 0 ] || fail "run over old files: status $status: $err"
check_pinned "run over old files"

# A read-only output: Windows refuses to replace it (then all stay old) or
# wine replaces it (then all are new); either way nothing else is left.
for f in "${names[@]}"; do echo "old content of $f" >"$work/$f"; done
chmod a-w "$work/tpmb0.dmp"
run
if [ "$status" -eq 0 ]; then
  check_pinned "run over a read-only file"
else
  for f in "${names[@]}"; do
    [ "$(cat "$work/$f")" = "old content of $f" ] || fail "read-only file: $f changed"
  done
  [ "$(ls -A "$work" | wc -l)" -eq 8 ] || fail "read-only file: files left: $(ls -A "$work")"
fi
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

# The release zip, unpacked in a scratch folder as a user would.
rm -f "$build"/dsp_init_tables-*.zip
(cd "$build" && cpack -G ZIP >/dev/null)
zips=("$build"/dsp_init_tables-*.zip)
[ ${#zips[@]} -eq 1 ] && [ -f "${zips[0]}" ] || fail "cpack made: $(ls "$build"/*.zip 2>&1)"
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "${zips[0]}")
prefix=$(echo "$scratch"/unpacked/*)
for f in bin/dsp_init_tables.exe share/doc/dsp-init-tables/README.md \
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

echo "windows check passed ($dlls): pinned bytes, replacement, failure changes nothing ($err); $zip_note"
