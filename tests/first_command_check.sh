#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's first command, as it stands after its package installation,
# in a copy of the sources: it builds the program and writes the eight
# files (checked against the pinned digests); `cmake --install build
# --prefix P` right after it installs a program that runs.
# Usage: first_command_check.sh <checkout> <scratch folder>
set -euo pipefail
root=$1 scratch=$2
fail() { echo "first command check: $*" >&2; exit 1; }
rm -rf "$scratch" && mkdir -p "$scratch/sources"
for part in CMakeLists.txt LICENSE README.md CHANGELOG.md src include cmake docs examples tests bench tools; do
  cp -R "$root/$part" "$scratch/sources/"
done

# The first block of the section "Two commands", from its first cmake on.
command=$(awk '/^## Two commands/ { section = 1 } section && /^```sh/ { getline; print; exit }' "$root/README.md")
command=cmake${command#*&& cmake}
[[ $command == "cmake -S . -B build && "* ]] || fail "the README's first command was not found: $command"
(cd "$scratch/sources" && bash -c "$command" >"$scratch/build.log" 2>&1) ||
  fail "the first command fails: $(tail -20 "$scratch/build.log")"
cmake -DDIR="$scratch/sources" -P "$root/tests/check_digests.cmake" >/dev/null ||
  fail "the first command's files differ from the pinned digests"
cmake --install "$scratch/sources/build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 ||
  fail "cmake --install fails right after it: $(cat "$scratch/install.log")"
"$scratch/prefix/bin/dsp_init_tables" --version | grep -q '^dsp_init_tables ' || fail "the installed program does not run"
echo "the README's first command builds, writes the pinned files, and cmake --install works right after it"
