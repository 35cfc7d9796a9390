#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# examples/without_cmake against the installed package, finding the reader
# through its pkg-config file, whose flag names the reader's own folder
# (<prefix>/include/dsp_init_tables) by a path without "/../" (the prefix's
# include folder holds headers that stop a compile: tests/plant_headers.sh):
#   - Make: builds; after a generated file is deleted, make generates it
#     again, and the rebuild after that runs nothing;
#   - Meson, cross-compiled with each of the example's cross files, for a
#     Cortex-M4 and a 32-bit RISC-V (the generator run on the build host):
#     builds a program for the target; after a generated file is deleted,
#     the build generates it again.
# Usage: pkg_config_check.sh <checkout> <scratch folder> <installed prefix>
# Exits 77 (skipped) when pkg-config is missing; the Meson part is skipped,
# saying so, when meson or ninja is, and a cross file's part when its
# compiler or C library is.
set -euo pipefail
root=$1 scratch=$2 prefix=$3
command -v pkg-config >/dev/null || { echo "skipped: pkg-config not found (Debian package pkgconf)"; exit 77; }
fail() { echo "pkg-config check ($tool): $*" >&2; exit 1; }
rm -rf "$scratch" && mkdir -p "$scratch"
. "$root/tests/plain_paths.sh" # link_dir, generator, plain_prefix
pc_path=$prefix/share/pkgconfig
tool=pkg-config
flags=$(env -u PKG_CONFIG_LIBDIR -u PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_PATH="$pc_path" \
  pkg-config --cflags dsp_init_tables_reader) || fail "dsp_init_tables_reader.pc is not in $pc_path"
flags=${flags%% }
[[ $flags == -I*/include/dsp_init_tables && $flags != */../* ]] ||
  fail "the flags are '$flags', not -I<prefix>/include/dsp_init_tables"

tool=make
cp -R "$root/examples/without_cmake" "$scratch/make"
build() { env -u READER PKG_CONFIG_PATH="$pc_path" make -C "$scratch/make" DSP_INIT_TABLES="$generator" 2>&1; }
out=$(build) || fail "the build failed: $out"
"$scratch/make/lookup" >/dev/null || fail "the lookup program fails"
rm "$scratch/make/tables/dsp_init_tpmb0.inc"
out=$(build) || fail "the build after a deleted file failed: $out"
[ -f "$scratch/make/tables/dsp_init_tpmb0.inc" ] || fail "the deleted file was not generated again: $out"
out=$(build)
grep -q "'lookup' is up to date" <<<"$out" || fail "the rebuild after that ran: $out"
! grep -q -- '--output-dir' <<<"$out" || fail "the rebuild after that ran the generator: $out"
echo "make: the reader through pkg-config; a deleted file is generated again"

tool=meson
for program in meson:meson ninja:ninja-build; do
  if ! command -v "${program%%:*}" >/dev/null; then
    echo "meson cross build skipped: ${program%%:*} not found (Debian package ${program#*:})"
    exit 0
  fi
done
# Each cross file: its compiler, a file of the compiler's C library, their
# Debian packages, and the machine readelf names.
while read -r -u 3 cross compiler library packages machine; do
  if ! command -v "$compiler" >/dev/null || [ "$("$compiler" -print-file-name="$library")" = "$library" ]; then
    echo "meson cross build with $cross skipped: $compiler or its C library not found (Debian packages $packages)"
    continue
  fi
  tool="meson $cross"
  project=$scratch/meson_${cross%.ini}
  cp -R "$root/examples/without_cmake" "$project"
  build_dir=$project/build
  env -u PKG_CONFIG_PATH -u CC -u CFLAGS -u LDFLAGS meson setup "$build_dir" "$project" \
    --cross-file "$project/$cross" -Dpkg_config_path="$plain_prefix/share/pkgconfig" \
    -Dgenerator="$generator" >/dev/null ||
    fail "meson setup failed"
  build() { meson compile -C "$build_dir" 2>&1; }
  out=$(build) || fail "the build failed: $out"
  readelf -h "$build_dir/lookup" | grep -q "Machine: *$machine\$" || fail "lookup is no $machine program"
  out=$(build)
  grep -q 'ninja: no work to do' <<<"$out" || fail "a no-op rebuild ran: $out"
  rm "$build_dir/dsp_init_tpmb0.inc"
  out=$(build) || fail "the build after a deleted file failed: $out"
  [ -f "$build_dir/dsp_init_tpmb0.inc" ] || fail "the deleted file was not generated again: $out"
  echo "meson: cross-compiled with $cross for $machine with the reader through pkg-config; a deleted file is generated again"
done 3<<'EOF'
cortex-m4.ini arm-none-eabi-gcc nosys.specs gcc-arm-none-eabi,libnewlib-arm-none-eabi ARM
rv32imac.ini riscv64-unknown-elf-gcc picolibc.specs gcc-riscv64-unknown-elf,picolibc-riscv64-unknown-elf RISC-V
EOF
