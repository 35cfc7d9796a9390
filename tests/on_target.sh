# SPDX-License-Identifier: MIT
# Sourced by the checks of the tables on an emulated target
# (cortex_m4_check.sh, riscv32_check.sh): what they share.

# Exits 77 (skipped), naming the Debian package that brings it, when the
# program $1 is missing.
need_program() {
  command -v "$1" >/dev/null || { echo "skipped: $1 not found (Debian package $2)"; exit 77; }
}

# Exits 77 (skipped) when the compiler $1 has no C library: asked for a
# file of the library, $2, it gives the path of one it has and the bare
# name of one it lacks; $3 is the Debian package of the library.
need_library() {
  if [ "$("$1" -print-file-name="$2")" = "$2" ]; then
    echo "skipped: $1 has no C library (Debian package $3)"
    exit 77
  fi
}

# check_on_target <checkout> <scratch folder> <generator> INT|COMPACT
#                 <toolchain file> <target's name> <QEMU command...>
# examples/firmware, both programs, built in the scratch folder with the
# toolchain file (of examples/firmware), the sources of the checkout and the
# generator, the tables in the layout given; then its check program run by
# the QEMU command, with the program's path after it, in the folder of the
# dumps.  It reads every entry of the four tables through the shipped
# reader and compares it with the dumps, read from the host through
# semihosting; the check passes when the program ends with status 0 and
# prints that all agree, led by the target's name.
check_on_target() {
  local root=$1 build=$2 generator=$3 layout=$4 toolchain=$5 name=$6 built output status=0
  shift 6
  case $layout in
    INT | COMPACT) ;;
    *) echo "the layout is INT or COMPACT, not '$layout'" >&2; return 2 ;;
  esac
  rm -rf "$build"
  env -u CC -u CXX -u CFLAGS -u CXXFLAGS -u LDFLAGS \
    cmake -S "$root/examples/firmware" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$root/examples/firmware/$toolchain" -DFIRMWARE_TABLES_LAYOUT="$layout" \
    -DDSP_INIT_TABLES_SOURCE_DIR="$root" -DDSP_INIT_TABLES_GENERATOR="$generator" >/dev/null
  env -u CC -u CXX -u CFLAGS -u CXXFLAGS -u LDFLAGS cmake --build "$build" >/dev/null
  # the header tells the layout the tables were written in
  grep -q '^#define DSP_INIT_TABLES_COMPACT' "$build/tables/dsp_init_tables.h" && built=COMPACT || built=INT
  [ "$built" = "$layout" ] || { echo "the tables are in the $built layout, not $layout" >&2; return 1; }

  output=$(cd "$build/tables" && timeout 300 "$@" "$build/firmware_check") || status=$?
  echo "$output"
  [ "$status" = 0 ] && [ "$output" = "$name: 950272 of 950272 entries of the four tables agree with the dumps" ]
}
