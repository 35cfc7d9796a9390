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
#   5. output directories of 300 and 1,000 characters, and ones whose
#      names are not ASCII (accented, Greek, full-width, CJK, an emoji):
#      the pinned files there and nowhere else, and --check finds them
#      current;
#   6. runs into one folder take turns: several at once, all exit 0 with
#      the new set and no other file; two wine servers on one folder (as
#      two hosts on a network folder), one waiting, with its message, while
#      the other holds the lock; Ctrl-C ends a waiting run at once (with
#      or without --wait), leaving nothing, and waits while interrupts are
#      held; a file held open by
#      another program in each sharing mode, either replaced or refused
#      before the first move;
#   7. the unit tests, the table of faults on the Windows calls among them,
#      built with GoogleTest from Debian's sources; and the crash sweep, a
#      run ended at each of its calls to the system in a child process;
#   8. the release zip (cpack -G ZIP): unpacked, its program writes the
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
# wine reads the command line and names in the locale's encoding: UTF-8.
export LC_ALL=C.UTF-8
wineboot -i >/dev/null 2>&1 || true # make the prefix once, before anything is timed or read
# A second prefix, a copy, has a wine server of its own: another host.
if [ ! -d "$build/wine2" ]; then
  wineserver -w
  cp -a "$WINEPREFIX" "$build/wine2"
fi
# Each prefix's wine server kept running from here to the end: one started
# anew for each run boots the prefix's services again, a second a run
# against a tenth of that.
# (One still running, from making the prefix, is ended first.)
for prefix in "$WINEPREFIX" "$build/wine2"; do
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  WINEPREFIX="$prefix" wineserver -w
  WINEPREFIX="$prefix" wineserver -p
done
stop_servers() { for prefix in "$WINEPREFIX" "$build/wine2"; do WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; done; }
trap stop_servers EXIT

# Another program that holds a file open, or the output lock, for the checks.
holder="$build/hold_file.exe"
x86_64-w64-mingw32-g++ -std=c++20 -O2 -static -municode -I"$root/src" -Wall -Wextra \
  "$root/tests/hold_file.cpp" "$root/src/output/windows/file_system.cpp" \
  "$root/src/output/windows/directory_lock.cpp" "$root/src/output/windows/paths.cpp" \
  "$root/src/output/windows/interrupts.cpp" -o "$holder"

names=(dsp_init_tpb0.inc tpb0.dmp dsp_init_tpbp0.inc tpbp0.dmp
       dsp_init_tpmb0.inc tpmb0.dmp dsp_init_tpmbp0.inc tpmbp0.dmp)
scratch=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; wait || true; rm -rf "$scratch"; stop_servers' EXIT
work="$scratch/work"
mkdir "$work"

fail() { echo "windows check: $*" >&2; exit 1; }

# Runs the program in $work; sets status, and out/err to what it printed.
run() {
  status=0
  (cd "$work" && timeout --foreground 120 wine "$exe" >"$scratch/out" 2>"$scratch/err") || status=$?
  out=$(cat "$scratch/out")
  err=$(cat "$scratch/err")
}

# Puts "old content of <name>" at each output name in $work.
fill_old() { for f in "${names[@]}"; do echo "old content of $f" >"$work/$f"; done; }
# Fails, saying $1, unless each output name but $2 (if given) holds its
# old content.
expect_old() {
  for f in "${names[@]}"; do
    [ "$f" = "${2:-}" ] || [ "$(cat "$work/$f")" = "old content of $f" ] || fail "$1: $f changed"
  done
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

fill_old
run
[ "$status" -eq 0 ] || fail "run over old files: status $status: $err"
check_pinned "run over old files"

# A read-only output: Windows replaces no read-only file, so the run is
# refused before anything is moved, and the file stays read-only.
fill_old
chmod a-w "$work/tpmb0.dmp"
run
[ "$status" -eq 1 ] || fail "read-only file: status $status"
# one line: the refusal, and nothing to undo
case "$err" in "dsp_init_tables: cannot keep the old tpmb0.dmp: "*[!$'\n']) ;; *) fail "read-only file: message '$err'" ;; esac
[ "$(echo "$err" | wc -l)" -eq 1 ] || fail "read-only file: message '$err'"
expect_old "read-only file"
[ "$(stat -c %a "$work/tpmb0.dmp")" = 444 ] || fail "read-only file: mode now $(stat -c %a "$work/tpmb0.dmp")"
[ "$(ls -A "$work" | wc -l)" -eq 8 ] || fail "read-only file: files left: $(ls -A "$work")"
rm -f "$work"/*

fill_old
rm "$work/tpbp0.dmp" && mkdir "$work/tpbp0.dmp"
run
[ "$status" -ne 0 ] || fail "directory at tpbp0.dmp: exit status 0"
case "$err" in *tpbp0.dmp*) ;; *) fail "directory at tpbp0.dmp: message '$err'" ;; esac
expect_old "directory at tpbp0.dmp" tpbp0.dmp
[ -d "$work/tpbp0.dmp" ] && [ "$(ls -A "$work" | wc -l)" -eq 8 ] || fail "temporaries left: $(ls -A "$work")"

# Output directories beyond the 260 characters of the old Windows calls, and
# one whose name is not ASCII, given relative to the working folder.
long300=$(printf 'd%.0s' {1..150})/$(printf 'e%.0s' {1..149})
long1000=$(printf '%s/' "$(printf 'f%.0s' {1..199})" "$(printf 'g%.0s' {1..199})" \
  "$(printf 'h%.0s' {1..199})" "$(printf 'i%.0s' {1..199})")$(printf 'j%.0s' {1..199})
# Names beyond any code page come through whole, never mapped to a near
# one: "Ωmega" is not "Omega", nor "ｔａｂｌｅｓ" "tables", whose folders stay
# empty.
for d in "$long300" "$long1000" "tablés" "Ωmega" "ｔａｂｌｅｓ" "表格" "🎛tables"; do
  rm -rf "$work" && mkdir -p "$work/$d" "$work/Omega" "$work/tables"
  (cd "$work" && wine "$exe" -o "$d" && wine "$exe" --check -o "$d") >"$scratch/err" 2>&1 ||
    fail "output directory $d: $(cat "$scratch/err")"
  cmake -DDIR="$work/$d" -P "$root/tests/check_digests.cmake" >/dev/null || fail "output directory $d: bytes differ"
  [ "$(ls -A "$work/$d" | wc -l)" -eq 8 ] || fail "output directory $d: $(ls -A "$work/$d")"
  [ -z "$(find "$work/Omega" "$work/tables" -mindepth 1)" ] && [ "$(ls -A "$work" | wc -l)" -eq 3 ] ||
    fail "output directory $d: files elsewhere: $(cd "$work" && find . -mindepth 1 -maxdepth 2)"
done

# Runs into one folder take turns.
turns_start=$SECONDS
win_path() { echo "Z:${1//\//\\}"; }
# Starts the program in $work under prefix $1, as run number $2, with the
# options that follow.
start_run() {
  rm -f "$scratch/run$2.status"
  (cd "$work"; status=0
   WINEPREFIX="$1" timeout --foreground 120 wine "$exe" "${@:3}" >"$scratch/run$2.out" 2>&1 || status=$?
   echo "$status" >"$scratch/run$2.status") &
}
# Waits for runs 1 to $1: each must exit 0, printing nothing or, having
# waited, only the waiting message.
expect_runs() {
  wait
  for k in $(seq "$1"); do
    [ "$(cat "$scratch/run$k.status")" = 0 ] || fail "$2: run $k: status $(cat "$scratch/run$k.status"): $(cat "$scratch/run$k.out")"
    grep -v "waiting for another run" "$scratch/run$k.out" | grep -q . && fail "$2: run $k printed $(cat "$scratch/run$k.out")"
  done
  check_pinned "$2"
}
rm -rf "$work" && mkdir "$work"
for round in 1 2 3; do
  [ "$round" = 2 ] && fill_old
  for k in 1 2 3 4; do start_run "$WINEPREFIX" "$k"; done
  expect_runs 4 "four runs at once, round $round"
done
# Two wine servers: two runs of each at once over old files.
for round in 1; do
  fill_old
  for k in 1 2; do start_run "$WINEPREFIX" "$k"; start_run "$build/wine2" "$((k + 2))"; done
  expect_runs 4 "runs under two wine servers, round $round"
done

# Checks beside runs see the set before a commit or after it, never half
# of it: each check finds all eight files current, or all eight differing.
for round in 1 2; do
  fill_old
  start_run "$WINEPREFIX" 1; start_run "$WINEPREFIX" 2 --check
  start_run "$build/wine2" 3; start_run "$build/wine2" 4 --check
  wait
  for k in 2 4; do
    tr -d '\r' <"$scratch/run$k.out" | grep -v 'waiting for another run' >"$scratch/check$k" || true
    case "$(cat "$scratch/run$k.status") $(grep -c ' differs$' "$scratch/check$k") $(wc -l <"$scratch/check$k")" in
      "0 0 0" | "1 8 8") ;;
      *) fail "a check beside runs, round $round: status $(cat "$scratch/run$k.status"): $(cat "$scratch/run$k.out")" ;;
    esac
    echo 0 >"$scratch/run$k.status" && : >"$scratch/run$k.out" # for expect_runs below
  done
  expect_runs 4 "runs beside checks, round $round"
done

# Starts the holder in prefix $1 on $2 in mode $3; returns once it holds.
start_holder() {
  rm -f "$scratch/release" "$scratch/held"
  WINEPREFIX="$1" timeout --foreground 60 wine "$holder" "$(win_path "$2")" "$3" "$(win_path "$scratch/release")" \
    >"$scratch/held" 2>&1 &
  holder_pid=$!
  for _ in $(seq 300); do grep -qs held "$scratch/held" && return 0; sleep 0.05; done
  fail "holder $3: $(cat "$scratch/held")"
}
stop_holder() { touch "$scratch/release"; wait "$holder_pid" || fail "holder: $(cat "$scratch/held")"; }

# One wine server holds the lock, a run under the other waits, says so,
# and goes on once it is free; and the other way round.
for servers in "$build/wine2 $WINEPREFIX" "$WINEPREFIX $build/wine2"; do
  set -- $servers
  fill_old
  start_holder "$1" "$work" lock
  start_run "$2" 1
  for _ in $(seq 600); do grep -qs "waiting for another run" "$scratch/run1.out" && break; sleep 0.05; done
  [ -f "$scratch/run1.status" ] && fail "a run under another wine server did not wait: $(cat "$scratch/run1.out")"
  grep -q "waiting for another run" "$scratch/run1.out" || fail "no waiting message: $(cat "$scratch/run1.out")"
  expect_old "a waiting run"
  stop_holder
  expect_runs 1 "a run that waited for another wine server"
done

# Ctrl-C (SIGINT under wine) ends a waiting run at once, with the status of
# Ctrl-C (0xC000013A, of which a shell sees the low byte, 58), and it
# leaves nothing: once the holder lets go, the folder holds the set alone.
# Waiting as long as it takes, and for at most a minute.
for wait_option in "" --wait=60; do
  fill_old
  start_holder "$WINEPREFIX" "$work" lock
  (cd "$work" && exec timeout --foreground -s KILL 60 wine "$exe" ${wait_option:+"$wait_option"}) 2>"$scratch/interrupted" &
  interrupted_pid=$!
  for _ in $(seq 600); do grep -qs "waiting for another run" "$scratch/interrupted" && break; sleep 0.05; done
  kill -INT "$(pgrep -P "$interrupted_pid")" # wine, under timeout
  status=0
  wait "$interrupted_pid" || status=$?
  [ "$status" -eq 58 ] || fail "an interrupted waiting run ($wait_option): status $status: $(cat "$scratch/interrupted")"
  stop_holder
  [ "$(ls -A "$work" | wc -l)" -eq 8 ] || fail "an interrupted waiting run ($wait_option) left: $(ls -A "$work")"
  expect_old "an interrupted waiting run ($wait_option)"
done

# Ctrl-C while interrupts are held waits for their release, then cleans up
# and ends the process.
start_holder "$WINEPREFIX" "$scratch/cleaned" interrupts
kill -INT "$(pgrep -P "$holder_pid")"
sleep 0.5
[ -e "$scratch/cleaned" ] && fail "an interrupt did not wait for the release: $(cat "$scratch/cleaned")"
touch "$scratch/release"
status=0
wait "$holder_pid" || status=$?
[ "$status" -eq 58 ] && [ "$(cat "$scratch/cleaned" 2>&1)" = "after release" ] ||
  fail "an interrupt held: status $status, clean-up: $(cat "$scratch/cleaned" 2>&1)"

# Another program holds tpmb0.dmp open over a run: sharing only read, or
# read and write, Windows renames it not: refused before the first move,
# all old; sharing delete too, it is renamed aside and replaced: all new.
for mode in r rw rwd; do
  fill_old
  start_holder "$WINEPREFIX" "$work/tpmb0.dmp" "$mode"
  run
  stop_holder
  if [ "$mode" = rwd ]; then
    [ "$status" -eq 0 ] || fail "file held open ($mode): status $status: $err"
    check_pinned "file held open ($mode)"
  else
    [ "$status" -eq 1 ] || fail "file held open ($mode): status $status"
    case "$err" in *tpmb0.dmp*) ;; *) fail "file held open ($mode): message '$err'" ;; esac
    expect_old "file held open ($mode)"
    [ "$(ls -A "$work" | wc -l)" -eq 8 ] || fail "file held open ($mode): files left: $(ls -A "$work")"
  fi
done
turns_seconds=$((SECONDS - turns_start))

# The unit tests for Windows, run under wine.  GoogleTest needs the posix
# thread model of mingw-w64.
tests="$build/tests-build"
windows_tests=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DMINGW_THREADS=posix
               -DCMAKE_BUILD_TYPE=Release)
bash "$root/tools/build_googletest.sh" "$tests/gtest" "${windows_tests[@]}"
cmake -S "$root" -B "$tests/project" "${windows_tests[@]}" -DGTest_DIR="$tests/gtest/lib/cmake/GTest" \
  -DCMAKE_CROSSCOMPILING_EMULATOR=wine >/dev/null
cmake --build "$tests/project" -j2 --target unit_tests crash_tests >/dev/null
unit_start=$SECONDS
(cd "$scratch" && timeout --foreground 300 wine "$tests/project/tests/unit_tests.exe") >"$scratch/unit" 2>&1 ||
  { cat "$scratch/unit"; fail "unit tests under wine"; }
unit_counts() { tr -d '\r' <"$scratch/unit" | sed -n "s/^\[  $1 *\] \([0-9]*\) tests*[.,].*/\1/p" | grep . || echo 0; }
unit_note="$(unit_counts PASSED) passed, $(unit_counts SKIPPED) skipped, $((SECONDS - unit_start)) s"
# The run ended at each of its calls, in child processes under wine.
sweep_start=$SECONDS
(cd "$scratch" && timeout --foreground 600 wine "$tests/project/tests/crash_tests.exe") >"$scratch/sweep" 2>&1 ||
  { cat "$scratch/sweep"; fail "crash sweep under wine"; }
sweep_note="$(tr -d '\r' <"$scratch/sweep" | sed -n 's/^\([a-z_]*\): \([0-9]*\) calls.*/\2 (\1)/p' | paste -sd ' ') calls ended at, $((SECONDS - sweep_start)) s"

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
echo "  non-ASCII output directories; runs take turns (${turns_seconds} s); unit tests: $unit_note;"
echo "  crash sweep: $sweep_note; $zip_note"
