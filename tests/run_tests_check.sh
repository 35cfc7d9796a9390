#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tools/run_tests.sh on a small CTest project: after ctest's own report it
# lists each test that did not run with its reason (a script's "skipped:"
# line, GoogleTest's skip message), and exits with ctest's status, 0 when
# the rest pass and non-zero when one fails.
# Usage: run_tests_check.sh <checkout> <scratch folder>
set -euo pipefail
root=$1 scratch=$2
fail() { echo "run_tests check: $*" >&2; exit 1; }
rm -rf "$scratch" && mkdir -p "$scratch/project"
cat >"$scratch/project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(tests_with_skips NONE)
enable_testing()
add_test(NAME needs_ninja COMMAND sh -c "echo 'skipped: ninja not found (Debian package ninja-build)'; exit 77")
set_tests_properties(needs_ninja PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME Runs.AsAnotherUser COMMAND sh -c "echo '[ RUN      ] Runs.AsAnotherUser'; echo 'run_test.cpp:42: Skipped'; echo 'needs CAP_SETUID & CAP_SETGID'; echo '[  SKIPPED ] Runs.AsAnotherUser'")
set_tests_properties(Runs.AsAnotherUser PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME passes COMMAND sh -c "echo 'skipped: never mind, this one ran'")
add_test(NAME fails COMMAND sh -c "exit \${FAIL:-0}")
CMAKE
cmake -S "$scratch/project" -B "$scratch/build" >/dev/null
out=$("$root/tools/run_tests.sh" "$scratch/build" 2>&1) || fail "exits non-zero when no test fails: $out"
expected=$'Not run, and why:\n  needs_ninja: ninja not found (Debian package ninja-build)\n  Runs.AsAnotherUser: needs CAP_SETUID & CAP_SETGID'
[ "$(tail -3 <<<"$out")" = "$expected" ] || fail "the list of tests not run is wrong: $out"
status=0
out=$(FAIL=1 "$root/tools/run_tests.sh" "$scratch/build" -R fails 2>&1) || status=$?
[ "$status" != 0 ] || fail "exits 0 when a test fails: $out"
! grep -q 'Not run' <<<"$out" || fail "lists tests that ran: $out"
echo "tools/run_tests.sh lists each test not run with its reason, and keeps ctest's status"
