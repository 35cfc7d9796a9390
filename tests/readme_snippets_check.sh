#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's snippets, copied as they stand (each block after a line
# "<!-- snippet: NAME -->"), built against the installed package:
#   value_of.c                  compiled, strict C89;
#   installed/CMakeLists.txt    built and run, natively and cross-compiled
#                               with a toolchain file that confines packages
#                               to the target's folders;
#   fetch/                      its GIT_TAG a commit of this repository's
#                               history, of this tree's version and knowing
#                               every dsp_init_tables_add() keyword that the
#                               documentation shows, fetched from a clone of it with
#                               only the URL changed, built and run (the
#                               installed generator named, so that none is
#                               built here); where this checkout is no git
#                               repository, pointed at the checkout instead;
#   subdirectory/               built and run (the installed generator named);
#   make/Makefile               built and run;
#   meson/meson.build           built and run (skipped without meson).
# Each project compiles main.c and tables.c of examples/without_cmake.
# Usage: readme_snippets_check.sh <checkout> <scratch folder> <installed prefix>
# Exits 77 (skipped) when pkg-config is missing.
set -euo pipefail
root=$1 scratch=$2 prefix=$3
command -v pkg-config >/dev/null || { echo "skipped: pkg-config not found (Debian package pkgconf)"; exit 77; }
fail() { echo "README snippet $snippet: $*" >&2; exit 1; }
rm -rf "$scratch" && mkdir -p "$scratch"
clean=(env -u CC -u CXX -u CFLAGS -u CXXFLAGS -u CPPFLAGS -u LDFLAGS -u MAKEFLAGS -u PKG_CONFIG_LIBDIR
       PKG_CONFIG_PATH="$prefix/share/pkgconfig" PATH="$prefix/bin:$PATH")
. "$root/tests/plain_paths.sh" # link_dir, generator, plain_prefix

. "$root/tests/snippets.sh"
extract_snippets "$root/README.md" "$scratch"
for snippet in value_of.c installed/CMakeLists.txt fetch/CMakeLists.txt subdirectory/CMakeLists.txt \
               make/Makefile meson/meson.build; do
  [ -s "$scratch/$snippet" ] || fail "not found in the README"
done

snippet=value_of.c
mkdir "$scratch/generated"
"$generator" -o "$scratch/generated" --header --no-dumps
reader_dir=$("${clean[@]}" pkg-config --variable=includedir dsp_init_tables_reader)
reader_dir=${reader_dir//\\ / } # pkg-config escapes a space
"${clean[@]}" cc -std=c89 -pedantic -Wall -Wextra -Werror -I "$scratch/generated" -I "$reader_dir" \
  -c "$scratch/value_of.c" -o "$scratch/value_of.o" || fail "does not compile"

for project in installed fetch subdirectory make meson; do
  cp "$root/examples/without_cmake/main.c" "$root/examples/without_cmake/tables.c" "$scratch/$project/"
done
mkdir -p "$scratch/subdirectory/third_party"
ln -s "$root" "$scratch/subdirectory/third_party/dsp_init_tables"

# Builds the CMake project of the snippet named, with the options given,
# and runs its program.
cmake_project() {
  local build=$scratch/$snippet-build-$1
  shift
  "${clean[@]}" cmake -S "$scratch/$(dirname "$snippet")" -B "$build" -DCMAKE_PREFIX_PATH="$prefix" "$@" \
    >"$build.log" 2>&1 || { cat "$build.log"; fail "does not configure"; }
  "${clean[@]}" cmake --build "$build" >>"$build.log" 2>&1 || { cat "$build.log"; fail "does not build"; }
  [ -x "$build/firmware" ] || fail "built no program"
}
snippet=installed/CMakeLists.txt
cmake_project native
"$scratch/$snippet-build-native/firmware" >/dev/null || fail "its program fails"
cmake_project cross -DCMAKE_TOOLCHAIN_FILE="$root/tests/cross_parent/host_as_target.cmake"
snippet=fetch/CMakeLists.txt
if command -v git >/dev/null && [ "$(git -C "$root" rev-parse --show-toplevel 2>/dev/null)" -ef "$root" ] &&
   [ "$(git -C "$root" rev-parse --is-shallow-repository)" = false ]; then
  pinned=$(sed -n 's/^ *GIT_TAG \([0-9a-f]\{40\}\)).*/\1/p' "$scratch/$snippet")
  [ -n "$pinned" ] || fail "GIT_TAG names no full commit"
  git -C "$root" merge-base --is-ancestor "$pinned" HEAD || fail "GIT_TAG $pinned is no commit of this history"
  # The pin is the release the tree is: the same version, and every keyword
  # of dsp_init_tables_add() that the documentation shows known there (a
  # keyword of its own argument lists, or a value it compares with).
  version_of() { sed -n 's/^project(dsp_init_tables VERSION \([0-9.]*\) .*/\1/p'; }
  tree_version=$(version_of <"$root/CMakeLists.txt")
  pinned_version=$(git -C "$root" show "$pinned:CMakeLists.txt" | version_of)
  [ "$pinned_version" = "$tree_version" ] ||
    fail "GIT_TAG $pinned is version ${pinned_version:-unknown}, not $tree_version, the version of this tree"
  pinned_module=$(git -C "$root" show "$pinned:cmake/dsp_init_tables_add.cmake")
  known=$(grep -o 'cmake_parse_arguments([^)]*' <<<"$pinned_module" | grep -o '"[^"]*"' | tr -d '"' | tr ';' '\n'
          grep -o 'STREQUAL "[A-Z_]*"' <<<"$pinned_module" | grep -o '[A-Z_]*"$' | tr -d '"')
  for keyword in $(cat "$root/README.md" "$root"/docs/*.md | tr '\n' ' ' |
                   grep -oE 'dsp_init_tables_add\([^)]*\)' | grep -oE '(^|[^${A-Za-z_])[A-Z][A-Z_]+' |
                   grep -oE '[A-Z][A-Z_]+' | sort -u); do
    grep -qx "$keyword" <<<"$known" ||
      fail "the documentation shows dsp_init_tables_add(... $keyword ...), unknown at the pinned commit $pinned"
  done
  git clone --quiet --bare "$root" "$scratch/mirror.git"
  sed -i "s|^\( *GIT_REPOSITORY \).*|\1\"$scratch/mirror.git\"|" "$scratch/$snippet"
  cmake_project native -DDSP_INIT_TABLES_GENERATOR="$generator"
  fetch_note="FetchContent from a clone at the pinned commit"
else
  cmake_project native -DFETCHCONTENT_SOURCE_DIR_DSP_INIT_TABLES="$root" -DDSP_INIT_TABLES_GENERATOR="$generator"
  fetch_note="FetchContent from this checkout (no git history here: the pinned commit unchecked)"
fi
"$scratch/$snippet-build-native/firmware" >/dev/null || fail "its program fails"
snippet=subdirectory/CMakeLists.txt
cmake_project native -DDSP_INIT_TABLES_GENERATOR="$generator"
"$scratch/$snippet-build-native/firmware" >/dev/null || fail "its program fails"

snippet=make/Makefile
"${clean[@]}" make -C "$scratch/make" DSP_INIT_TABLES="$generator" >"$scratch/make.log" 2>&1 ||
  { cat "$scratch/make.log"; fail "does not build"; }
"$scratch/make/lookup" >/dev/null || fail "its program fails"

snippet=meson/meson.build
if command -v meson >/dev/null && command -v ninja >/dev/null; then
  plain=("${clean[@]}" PKG_CONFIG_PATH="$plain_prefix/share/pkgconfig" PATH="$plain_prefix/bin:$PATH")
  "${plain[@]}" meson setup "$scratch/meson/build" "$scratch/meson" >"$scratch/meson.log" 2>&1 &&
    "${plain[@]}" meson compile -C "$scratch/meson/build" >>"$scratch/meson.log" 2>&1 ||
    { cat "$scratch/meson.log"; fail "does not build"; }
  "$scratch/meson/build/lookup" >/dev/null || fail "its program fails"
  meson_note="meson built"
else
  meson_note="meson skipped (Debian packages meson ninja-build)"
fi
echo "the README's snippets build and run: C, CMake (installed, cross, FetchContent, add_subdirectory), Make; $meson_note; $fetch_note"
