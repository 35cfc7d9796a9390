#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the tests of a build folder with ctest --output-on-failure (and any
# further ctest options given), then lists each test that did not run with
# the reason it gave, which ctest itself does not print: a skipped test
# names what it needs, most often the Debian package that turns the skip
# into a run.  The tests run in parallel, as many at once as there are
# processors, unless the options (-j) or CTEST_PARALLEL_LEVEL say how many.
# Exits with ctest's status.
# Usage: tools/run_tests.sh <build folder> [ctest options]
set -uo pipefail
build=$1
shift
parallel=()
if [ -z "${CTEST_PARALLEL_LEVEL:-}" ] && ! printf '%s\n' "$@" | grep -q -e '^-j' -e '^--parallel'; then
  parallel=(-j "$(nproc 2>/dev/null || echo 2)")
fi
junit=$(mktemp)
trap 'rm -f "$junit"' EXIT
ctest --test-dir "$build" --output-on-failure --output-junit "$junit" "${parallel[@]}" "$@"
status=$?

# CTest's JUnit report: a <testcase ... status="notrun"> holds its output in
# <system-out>.  The reason is the line a script prints ("skipped: ..."),
# else the line after GoogleTest's "...: Skipped", else the output's last.
awk '
  function unescape(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
    gsub(/&amp;/, "\\&", s)
    return s
  }
  /<testcase / {
    name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
    notrun = $0 ~ /status="notrun"/; reason = ""; after_gtest = 0; last = ""
  }
  /<skipped message="/ { message = $0; sub(/.*<skipped message="/, "", message); sub(/".*/, "", message) }
  /<system-out>/ { out = 1; sub(/.*<system-out>/, "") }
  out {
    line = $0; done = sub(/<\/system-out>.*/, "", line)
    if (reason == "" && line ~ /^skipped: /) reason = substr(line, 10)
    else if (reason == "" && after_gtest && line != "") reason = line
    after_gtest = line ~ /: Skipped$/
    if (line != "") last = line
    if (done) out = 0
  }
  /<\/testcase>/ && notrun {
    if (reason == "") reason = last != "" ? last : message
    if (!listed++) print "\nNot run, and why:"
    printf "  %s: %s\n", unescape(name), unescape(reason)
  }
' "$junit"
exit "$status"
