#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Rebuilds of a cross-compiling parent that builds the generator from its
# sources (tests/cross_parent), through FetchContent with Ninja and
# add_subdirectory with Unix Makefiles (FetchContent adds the sources as
# add_subdirectory does: each generator and each route once):
#   - the first build runs the host build within the parent's job server
#     (make never warns that it falls back to -j1);
#   - a rebuild with nothing changed runs no step;
#   - a generator source touched rebuilds the generator, whose bytes are the
#     same: it does not run, no table's time stamp changes and nothing
#     recompiles; the rebuild after that runs nothing again;
#   - a table deleted is generated again, the generator not rebuilt.
# The generator's sources are a copy, so that touching them leaves the
# checkout alone.
# Usage: cross_rebuild_check.sh <checkout> <scratch folder>
# Exits 77 (skipped) when ninja is missing.
set -euo pipefail
root=$1 scratch=$2
command -v ninja >/dev/null || { echo "skipped: ninja not found (Debian package ninja-build)"; exit 77; }
fail() { echo "cross rebuild check ($generator, $how): $*" >&2; exit 1; }

rm -rf "$scratch" && mkdir -p "$scratch/sources"
for part in CMakeLists.txt LICENSE README.md CHANGELOG.md src include cmake docs; do
  cp -R "$root/$part" "$scratch/sources/"
done
sources=$scratch/sources
clean=(env -u CC -u CXX -u CFLAGS -u CXXFLAGS -u CPPFLAGS -u LDFLAGS -u MAKEFLAGS)
times() { stat -c '%n %.9Y' "$@"; }

for pair in "Ninja:fetch" "Unix Makefiles:subdirectory"; do
  generator=${pair%:*} how=${pair#*:}
  {
    build="$scratch/${generator// /-}-$how"
    case $how in
      subdirectory) source=(-DDSP_INIT_TABLES_SOURCE_DIR="$sources") ;;
      fetch) source=(-DFETCHCONTENT_SOURCE_DIR_DSP_INIT_TABLES="$sources") ;;
    esac
    "${clean[@]}" cmake -S "$root/tests/cross_parent" -B "$build" -G "$generator" \
      -DCMAKE_TOOLCHAIN_FILE="$root/tests/cross_parent/host_as_target.cmake" "${source[@]}" >/dev/null
    out=$("${clean[@]}" cmake --build "$build" -j 2 2>&1) || fail "the first build failed: $out"
    ! grep -qi 'jobserver' <<<"$out" || fail "the host build left the job server: $out"
    tables=("$build"/reads_tables_dsp_tables/*)
    [ ${#tables[@]} -eq 5 ] || fail "generated: ${tables[*]}"
    before=$(times "${tables[@]}" "$(find "$build/CMakeFiles" -name 'reads_tables.c.*' -path '*.dir/*' | head -1)")

    # Nothing changed: no step runs.
    out=$("${clean[@]}" cmake --build "$build" -j 2 2>&1)
    if [ "$generator" = Ninja ]; then
      [ "$(grep -v '^ninja: Entering' <<<"$out")" = "ninja: no work to do." ] || fail "a no-op rebuild ran: $out"
    else
      ! grep -q -e 'Building the DSP' -e 'Generating the DSP' -e 'Building C' -e 'Linking' -e 'jobserver' <<<"$out" ||
        fail "a no-op rebuild ran: $out"
    fi

    # A generator source changed (in time only): the generator is built
    # again, with the same bytes, so it does not run and nothing recompiles.
    touch "$sources/src/run.cpp"
    out=$("${clean[@]}" cmake --build "$build" -j 2 2>&1) || fail "the rebuild failed: $out"
    grep -q 'Building the DSP table generator' <<<"$out" || fail "the generator was not rebuilt: $out"
    ! grep -q 'Generating the DSP tables' <<<"$out" || fail "the rebuilt generator, the same bytes, ran: $out"
    ! grep -q -e 'Building C object' -e 'jobserver' <<<"$out" || fail "the same tables recompiled: $out"
    [ "$(times "${tables[@]}" "$(find "$build/CMakeFiles" -name 'reads_tables.c.*' -path '*.dir/*' | head -1)")" = "$before" ] ||
      fail "the same bytes changed time stamps"
    out=$("${clean[@]}" cmake --build "$build" -j 2 2>&1)
    ! grep -q -e 'Building the DSP' -e 'Generating the DSP' -e 'Building C' -e 'Linking' <<<"$out" ||
      fail "the rebuild after a change ran again: $out"
    # A table deleted: generated again, and only what includes it recompiles.
    rm "$build/reads_tables_dsp_tables/dsp_init_tpbp0.inc"
    out=$("${clean[@]}" cmake --build "$build" -j 2 2>&1) || fail "the build after a deleted table failed: $out"
    [ -f "$build/reads_tables_dsp_tables/dsp_init_tpbp0.inc" ] || fail "the deleted table was not generated again: $out"
    grep -q 'Generating the DSP tables' <<<"$out" || fail "the generator did not run: $out"
    ! grep -q 'Building the DSP' <<<"$out" || fail "the generator was built again: $out"
    "$build/reads_tables" || fail "the program built reads the tables wrong"
    echo "$generator, $how: a no-op rebuild runs nothing; a touched source rebuilds the generator only; a deleted table comes back"
  }
done
