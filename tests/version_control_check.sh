#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's version-control recipe, its `.gitattributes` lines taken from
# the README as they stand (the block after "<!-- snippet: .gitattributes
# -->"), in each layout: every file of a run with --header (the include
# files, the header and the dumps) is committed, and the lines leave none
# of them to git's conversion of line ends (git check-attr: text unset,
# which binary implies); then a clone with core.autocrlf=true passes
# `--check --header`; without the lines the same clone fails it, naming
# each include file and the header as differing only in its line ends (so
# the lines are what keep it current).
# Usage: version_control_check.sh <generator program> <scratch folder> <checkout>
# Exits 77 (skipped) when git is missing.
set -euo pipefail
program=$1 scratch=$2 root=$3
command -v git >/dev/null || { echo "skipped: git not found (Debian package git)"; exit 77; }
fail() { echo "version control check, $layout layout: $*" >&2; exit 1; }
rm -rf "$scratch" && mkdir -p "$scratch"
git_quiet() { git -c user.name=ci -c user.email=ci@localhost -c init.defaultBranch=main "$@" >/dev/null 2>&1; }

. "$root/tests/snippets.sh"
extract_snippets "$root/README.md" "$scratch/snippets"
attributes_file=$scratch/snippets/.gitattributes
layout=any
[ -s "$attributes_file" ] || fail "no .gitattributes lines in the README"

for layout in int compact; do
  for attributes in yes no; do
    repo="$scratch/$layout-repo-$attributes" clone="$scratch/$layout-clone-$attributes"
    mkdir -p "$repo/tables"
    "$program" --header --layout=$layout -o "$repo/tables"
    [ "$attributes" = yes ] && cp "$attributes_file" "$repo/.gitattributes"
    git_quiet -C "$repo" init
    git_quiet -C "$repo" add -A
    git_quiet -C "$repo" commit -m tables
    if [ "$attributes" = yes ]; then
      for file in "$repo"/tables/*; do
        name=tables/$(basename "$file")
        [ "$(git -C "$repo" check-attr text -- "$name")" = "$name: text: unset" ] ||
          fail "the README's .gitattributes lines leave $name to git's conversion of line ends"
      done
    fi
    git_quiet -c core.autocrlf=true clone "$repo" "$clone"
    status=0
    "$program" --check --header --layout=$layout -o "$clone/tables" 2>"$scratch/err" || status=$?
    if [ "$attributes" = yes ]; then
      [ $status -eq 0 ] || fail "with the attributes: $(cat "$scratch/err")"
    else
      [ $status -eq 1 ] || fail "without the attributes the clone passed: autocrlf converted nothing"
      # git takes the dumps for binary: the four include files and the header
      [ "$(grep -c ' differs only in its line ends (CR LF in place of LF)$' "$scratch/err")" = 5 ] &&
        [ "$(wc -l <"$scratch/err")" -eq 5 ] || fail "without the attributes the check says: $(cat "$scratch/err")"
    fi
  done
done
echo "the README's .gitattributes lines cover every file of both layouts: a clone with core.autocrlf=true stays" \
  "current with them, and differs without"
