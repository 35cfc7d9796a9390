#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the test suite in the places and ways users run it, and prints one
# line per environment: tests passed, skipped (with each reason), failed.
#
#   space          checkout and build under a path with spaces and non-ASCII letters
#   parent_0700    checkout under a folder others cannot enter (as mktemp -d makes)
#   umask_077      copied, built and tested under umask 077
#   umask_002      tested under umask 002
#   no_setuid      as root without CAP_SETUID and CAP_SETGID (root only)
#   no_sys_admin   as root without CAP_SYS_ADMIN (root only)
#   user           as a user other than root, under a finite ulimit -f (root only:
#                  the user is nobody)
#   tmpdir_space   TMPDIR with a space
#   tmpdir_quote   TMPDIR with a quote
#   j2_twice       ctest -j2, twice in a row
#
# space, parent_0700, umask_077 and user copy the working tree (the files git
# knows, committed or not) and build it; the others test one build of it,
# made once, or the one given with -b (a build folder of this checkout).
#
# Usage: tools/test_environments.sh [-b build] [-c "ctest options"] [environment...]
#   no environment: all of them.  -c: options for every ctest run, such as
#   "-LE integration" for the quicker tests only.
# Exits 1 if a test failed in any environment.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="" ctest_options=""
while getopts b:c: option; do
  case $option in
    b) build=$(cd "$OPTARG" && pwd) ;;
    c) ctest_options=$OPTARG ;;
    *) sed -n '3,24p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
all=(space parent_0700 umask_077 umask_002 no_setuid no_sys_admin user tmpdir_space tmpdir_quote j2_twice)
[ $# -gt 0 ] || set -- "${all[@]}"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/dsp_environments.XXXXXX")
chmod 755 "$scratch" # parent_0700 makes its own closed folder; user needs to enter
mkdir -m 1777 "$scratch/reports" # where ctest writes its reports, whoever runs it
trap 'rm -rf "$scratch"' EXIT
failed=0
summary=()

# The working tree's files, copied into folder $1 under the current umask.
copy_tree() {
  mkdir -p "$1"
  if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
      tar --null -T - -cf -) | tar -C "$1" --no-same-permissions -xf -
  else
    (cd "$root" && tar --exclude='./build*' -cf - .) | tar -C "$1" --no-same-permissions -xf -
  fi
}

# Configures and builds checkout $1 into $1/build, the README's way.
build_tree() {
  cmake -S "$1" -B "$1/build" >"$scratch/configure.log" 2>&1 &&
    cmake --build "$1/build" -j2 >"$scratch/build.log" 2>&1 ||
    { tail -30 "$scratch/configure.log" "$scratch/build.log"; return 1; }
}

# Counts what ctest said in log $2 (exit status $3, JUnit report $4): the
# line for environment $1, with each skip's reason.
count() {
  local name=$1 log=$2 status=$3 junit=$4 total failed_n skipped_n reasons
  total=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\2/p' "$log" | tail -1)
  failed_n=$(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of.*/\1/p' "$log" | tail -1)
  skipped_n=$(grep -c '(Skipped)$' "$log" || true)
  [ -n "$total" ] || { total=0; failed_n=1; }
  # a skip's reason: the line of its output that says why
  reasons=$(awk '
    /<testcase / { name = $0; sub(/.*name="/, "", name); sub(/".*/, "", name); sub(/ +# GetParam.*/, "", name)
                   skipped = /status="(skipped|disabled|notrun)"/; after = 0 }
    { line = $0; gsub(/^[ \t]*|<[^>]*>/, "", line); gsub(/&quot;/, "\"", line); gsub(/&apos;/, "\047", line)
      gsub(/&lt;/, "<", line); gsub(/&gt;/, ">", line); gsub(/&amp;/, "\\&", line) }
    # GoogleTest: the line after "file:line: Skipped"; a script: "skipped: ..."
    skipped && (after || line ~ /^skipped: /) && line != "" { print "    skipped " name ": " line; skipped = 0 }
    { after = line ~ /: Skipped$/ }
  ' "$junit" 2>/dev/null | sort -u || true)
  summary+=("$name: $((total - failed_n - skipped_n)) passed, $skipped_n skipped, $failed_n failed${reasons:+$'\n'$reasons}")
  if [ "$status" -ne 0 ] || [ "$failed_n" -ne 0 ]; then
    failed=1
    grep -A40 'The following tests FAILED' "$log" >&2 || tail -40 "$log" >&2
  fi
}

# Runs ctest on build $1 with the options after it, through the command in
# the array wrap (empty: directly), and counts for environment $name.
wrap=()
run_ctest() {
  local dir=$1 log="$scratch/$name.log" junit="$scratch/reports/${name// /_}.xml" status=0
  shift
  # shellcheck disable=SC2086
  "${wrap[@]}" ctest --test-dir "$dir" --output-on-failure --output-junit "$junit" $ctest_options "$@" \
    >"$log" 2>&1 || status=$?
  count "$name" "$log" "$status" "$junit"
}

# One build for the environments that only run the tests differently.
shared_build() {
  if [ -z "$build" ]; then
    echo "== building the checkout once for the environments that share it"
    copy_tree "$scratch/shared"
    build_tree "$scratch/shared"
    build="$scratch/shared/build"
  fi
}

for name in "$@"; do
  echo "== $name"
  wrap=()
  case $name in
    space)
      tree="$scratch/dsp tables – Größe ü/src"
      copy_tree "$tree" && build_tree "$tree" && run_ctest "$tree/build" ;;
    parent_0700)
      closed=$(mktemp -d "$scratch/closed.XXXXXX") # mode 0700
      copy_tree "$closed/src" && build_tree "$closed/src" && run_ctest "$closed/src/build" ;;
    umask_077)
      umask_before=$(umask)
      umask 077
      copy_tree "$scratch/umask_077" && build_tree "$scratch/umask_077" && run_ctest "$scratch/umask_077/build"
      umask "$umask_before" ;;
    umask_002)
      shared_build
      umask_before=$(umask)
      umask 002
      run_ctest "$build"
      umask "$umask_before" ;;
    no_setuid | no_sys_admin)
      if [ "$(id -u)" != 0 ] || ! command -v capsh >/dev/null; then
        summary+=("$name: not run: needs root and capsh (Debian package libcap2-bin)")
        continue
      fi
      shared_build
      drop=cap_setuid,cap_setgid
      [ "$name" = no_sys_admin ] && drop=cap_sys_admin
      # bash, run by capsh without those capabilities in its bounding set
      wrap=(capsh --drop="$drop" -- -c 'exec "$@"' ctest)
      run_ctest "$build" ;;
    user)
      if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
        summary+=("user: not run: needs root (to become nobody) and setpriv")
        continue
      fi
      home="$scratch/user"
      copy_tree "$home/src"
      chown -R nobody:nogroup "$home"
      # a finite limit, soft and hard, of 4 GB
      wrap=(setpriv --reuid=nobody --regid=nogroup --clear-groups
            env HOME="$home" bash -c 'ulimit -f 4000000 && exec "$@"' ctest)
      "${wrap[@]}" bash -c 'cmake -S "$1" -B "$1/build" && cmake --build "$1/build" -j2' build "$home/src" \
        >"$scratch/user-build.log" 2>&1 || { tail -30 "$scratch/user-build.log"; failed=1; continue; }
      run_ctest "$home/src/build" ;;
    tmpdir_space | tmpdir_quote)
      shared_build
      tmp="$scratch/tmp with space"
      [ "$name" = tmpdir_quote ] && tmp="$scratch/tmp'quote\"d"
      mkdir -p "$tmp"
      wrap=(env TMPDIR="$tmp")
      run_ctest "$build" ;;
    j2_twice)
      shared_build
      run_ctest "$build" -j2
      name="j2_twice (the second)"
      run_ctest "$build" -j2 ;;
    *) echo "unknown environment '$name'" >&2; exit 2 ;;
  esac
done

echo "== environments"
printf '%s\n' "${summary[@]}"
exit $failed
