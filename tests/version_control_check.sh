#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's version-control recipe: the include files and the header
# committed without the dumps, with the .gitattributes lines, then a clone
# with core.autocrlf=true passes `--check --no-dumps --header`; without the
# lines the same clone fails it (so the lines are what keep it current).
# Usage: version_control_check.sh <generator program> <scratch folder>
# Exits 77 (skipped) when git is missing.
set -euo pipefail
program=$1 scratch=$2
command -v git >/dev/null || { echo "skipped: git not found (Debian package git)"; exit 77; }
fail() { echo "version control check: $*" >&2; exit 1; }
rm -rf "$scratch" && mkdir -p "$scratch"
git_quiet() { git -c user.name=ci -c user.email=ci@localhost -c init.defaultBranch=main "$@" >/dev/null 2>&1; }

for attributes in yes no; do
  repo="$scratch/repo-$attributes"
  mkdir -p "$repo/tables"
  "$program" --no-dumps --header -o "$repo/tables"
  [ "$attributes" = yes ] && printf '%s\n' 'dsp_init_*.inc -text' 'dsp_init_tables.h -text' >"$repo/.gitattributes"
  git_quiet -C "$repo" init
  git_quiet -C "$repo" add -A
  git_quiet -C "$repo" commit -m tables
  git_quiet -c core.autocrlf=true clone "$repo" "$scratch/clone-$attributes"
  status=0
  "$program" --check --no-dumps --header -o "$scratch/clone-$attributes/tables" 2>"$scratch/err" || status=$?
  if [ "$attributes" = yes ]; then
    [ $status -eq 0 ] || fail "with the attributes: $(cat "$scratch/err")"
  else
    [ $status -eq 1 ] || fail "without the attributes the clone passed: autocrlf converted nothing"
  fi
done
echo "a clone with core.autocrlf=true stays current with the .gitattributes line, and differs without"
