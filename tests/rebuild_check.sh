#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Rebuilds of a project that generates the tables with dsp_init_tables_add,
# with Ninja, Unix Makefiles and Ninja Multi-Config:
#   - a rebuild with nothing changed runs nothing (not the generator either);
#   - a generator newer than its last run but with the same bytes is looked
#     at (its stamp touched) and not run: the files keep their time stamps,
#     nothing recompiles, and the next rebuild runs nothing;
#   - a generator with other bytes writes the tables again, and the same
#     build recompiles what includes them (with Ninja Multi-Config too,
#     which dsp_init_tables_add treats as Ninja).
# The project is examples/, built against a copy of the installed package.
# Usage: rebuild_check.sh <checkout> <scratch folder> <installed prefix>
# Exits 77 (skipped) when ninja is missing.
set -euo pipefail
root=$1 scratch=$2 prefix=$3
command -v ninja >/dev/null || { echo "skipped: ninja not found (Debian package ninja-build)"; exit 77; }
fail() { echo "rebuild check ($generator): $*" >&2; exit 1; }

rm -rf "$scratch" && mkdir -p "$scratch"
cp -a "$prefix" "$scratch/prefix"
generator_program="$scratch/prefix/bin/dsp_init_tables"

# Modification times, in nanoseconds, of the files named.
times() { stat -c '%n %.9Y' "$@"; }

# Builds every configuration of $build, failing, as $1, where any step
# runs: Make prints none of the table's or a compile's messages, and Ninja
# says it had nothing to do.
expect_no_work() {
  local config out
  for config in "${configs[@]}"; do
    out=$(cmake --build "$build" ${config:+--config "$config"})
    if [ "$generator" = "Unix Makefiles" ]; then
      ! grep -q -e "DSP table" -e "Building C object" <<<"$out" || fail "$1 ran: $out"
    else
      grep -q 'ninja: no work to do' <<<"$out" || fail "$1 ran: $out"
    fi
  done
}

for generator in Ninja "Unix Makefiles" "Ninja Multi-Config"; do
  build="$scratch/build-${generator// /-}"
  env -u CC -u CXX -u CFLAGS -u CXXFLAGS -u LDFLAGS \
    cmake -S "$root/examples" -B "$build" -G "$generator" -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
  configs=("")
  [ "$generator" = "Ninja Multi-Config" ] && configs=(Debug Release)
  for config in "${configs[@]}"; do
    cmake --build "$build" ${config:+--config "$config"} >/dev/null
  done
  tables=("$build"/lookup_example_dsp_tables/*)
  [ ${#tables[@]} -eq 9 ] || fail "generated: ${tables[*]}"
  mapfile -t objects < <(find "$build" -name '*.o' -path '*lookup_example*')
  [ ${#objects[@]} -gt 0 ] || fail "no object files"
  stamp=$(find "$build" -name 'lookup_example_dsp_tables.stamp')
  before=$(times "${tables[@]}" "${objects[@]}" "$stamp")

  # Nothing changed: nothing runs.
  expect_no_work "a no-op rebuild"
  [ "$(times "${tables[@]}" "${objects[@]}" "$stamp")" = "$before" ] || fail "a no-op rebuild touched files"

  # A newer generator with the same bytes runs nothing, recompiles nothing.
  sleep 0.01
  touch "$generator_program"
  for config in "${configs[@]}"; do
    out=$(cmake --build "$build" ${config:+--config "$config"})
    ! grep -q -e 'Building C object' -e 'Generating the DSP tables' <<<"$out" ||
      fail "the same generator ran, or the same tables recompiled: $out"
  done
  [ "$(times "$stamp")" != "$(grep -F "$stamp " <<<"$before")" ] || fail "the generator was not looked at"
  [ "$(times "${tables[@]}" "${objects[@]}")" = "$(grep -v -F "$stamp " <<<"$before")" ] ||
    fail "the same bytes changed time stamps"
  expect_no_work "the rebuild after that"

  # A generator with other bytes (one word of the header's comment in
  # capitals): the same build writes the header again and recompiles what
  # includes it, in each configuration (Ninja sees the files change as
  # they are the run's byproducts, which it looks at again after the run).
  cp -p "$generator_program" "$scratch/original"
  LC_ALL=C sed 's/  Include each \.inc file/  Include EACH .inc file/' "$scratch/original" >"$generator_program.new"
  chmod +x "$generator_program.new" && mv -f "$generator_program.new" "$generator_program"
  ! cmp -s "$scratch/original" "$generator_program" || fail "the program could not be patched"
  for config in "${configs[@]}"; do
    out=$(cmake --build "$build" ${config:+--config "$config"})
    grep -q 'Building C object' <<<"$out" || fail "other tables did not recompile what includes them ($config): $out"
  done
  grep -q 'Include EACH' "$build/lookup_example_dsp_tables/dsp_init_tables.h" || fail "the header was not written again"
  expect_no_work "the rebuild after that"
  mv -f "$scratch/original" "$generator_program"
  echo "$generator: a no-op rebuild runs nothing; a newer generator with the same bytes runs nothing;" \
    "one with other bytes recompiles what includes the tables in the same build"
done
