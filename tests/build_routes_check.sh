#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every build route as a firmware engineer uses it day to day, from the
# documentation's own snippets: CMake through the installed package and
# add_subdirectory, each with Ninja and Unix Makefiles, and FetchContent;
# Make; Meson.  Two modes each:
#   generated  the tables generated into the build: a rebuild with nothing
#              changed runs no step (Make: `make -q` agrees), and a deleted
#              file is generated again, recompiling only what includes it;
#              a generator with other bytes put in place with an older time
#              stamp (as a package manager does) regenerates them, and so
#              does the first one put back; the same bytes touched or
#              installed again run nothing; with CMake, a switch of layout
#              leaves only the new layout's files, and clean removes them;
#   committed  the tables kept in git in the project's tables/, with a copy
#              of the reader's header: a checkout without the folder fails
#              its first build, naming the update command, which makes the
#              folder and the files; then the build checks them; with
#              nothing changed no step runs; a hand-edited file (and reader's
#              header), a stale one checked out from an older
#              commit and a deleted one fail the build, naming the file and
#              the command that updates them; that command (the only step
#              that writes there) or a checkout of the current commit
#              makes the build pass again; the build leaves nothing in
#              tables/ for git to see; another generator put in place with
#              an older time is checked again and fails, the first one put
#              back passes, and the same bytes touched or installed again
#              check nothing.
# And committed tables without a generator: the CMake cache option that
# says so (the update target is there all the same), a cross build with no
# C++ compiler for the build host, and a checkout with nothing installed
# (no package, no program, no pkg-config file) through the CMake, Make and
# Meson snippets: each says so in one line and builds.
# Prints a line per route and action: what ran, what recompiled, the status.
# Usage: build_routes_check.sh <checkout> <scratch folder> <installed prefix> <route>
#   route: cmake-package-Ninja, cmake-package-Unix-Makefiles, cmake-fetch-...,
#          cmake-subdirectory-..., make, meson, or no-generator
# Exits 77 (skipped) when ninja, git, pkg-config or meson is missing,
# naming every package to install.
set -euo pipefail
root=$1 scratch=$2 prefix=$3 route=$4 action=start
missing=() packages=()
for tool in ninja:ninja-build git:git pkg-config:pkgconf meson:meson; do
  command -v "${tool%%:*}" >/dev/null || { missing+=("${tool%%:*}"); packages+=("${tool#*:}"); }
done
[ ${#missing[@]} = 0 ] ||
  { echo "skipped: ${missing[*]} not found (Debian packages: ${packages[*]})"; exit 77; }
fail() { echo "build routes ($route, $action): $*" >&2; exit 1; }
rm -rf "$scratch" && mkdir -p "$scratch"
. "$root/tests/plain_paths.sh" # link_dir, generator, plain_prefix
# A copy of the package of this run's own, whose program the actions
# replace as an install does (a new file renamed into place).  Another
# program: the same one patched to write one word of the header's comment
# in capitals, so that it writes other bytes.
cp -R "$plain_prefix" "$link_dir/own"
plain_prefix=$link_dir/own
program=$plain_prefix/bin/dsp_init_tables
ln -sfn "$program" "$generator"
cp "$program" "$link_dir/original"
LC_ALL=C sed 's/  Include each \.inc file/  Include EACH .inc file/' "$program" >"$link_dir/other"
chmod +x "$link_dir/other"
! cmp -s "$program" "$link_dir/other" || { echo "build routes: the program could not be patched" >&2; exit 1; }
# install_program <file> [<time>]: puts a copy of <file> in place by rename,
# with the time stamp <time> (a day before the program's own by default).
install_program() {
  cp "$1" "$program.new"
  touch -d "${2:-@$(( $(stat -c %Y "$link_dir/original") - 86400 ))}" "$program.new"
  mv -f "$program.new" "$program"
}
. "$root/tests/snippets.sh"
snippets=$scratch/snippets
extract_snippets "$root/README.md" "$snippets"
extract_snippets "$root/docs/integration.md" "$snippets"
committed_line=$(grep -x ' *dsp_init_tables_add(firmware OUTPUT_DIR tables COMMITTED READER HEADER NO_DUMPS)' \
  "$snippets/committed/CMakeLists.txt") || { route=docs action=read; fail "no COMMITTED call in the snippet"; }
committed_line=${committed_line#"${committed_line%%[! ]*}"}
tables=(dsp_init_tables.h dsp_init_tpb0.inc dsp_init_tpbp0.inc dsp_init_tpmb0.inc dsp_init_tpmbp0.inc
        dsp_init_tables_reader.h)

# The environment of a user's shell: the installed package on the paths,
# nothing meant for a target.
user=(env -u CC -u CXX -u CFLAGS -u CXXFLAGS -u CPPFLAGS -u LDFLAGS -u MAKEFLAGS -u PKG_CONFIG_LIBDIR
      PKG_CONFIG_PATH="$plain_prefix/share/pkgconfig" PATH="$link_dir:$PATH")
# (pkg-config escapes a blank for the shell.)
reader_header=$("${user[@]}" pkg-config --variable=reader_header dsp_init_tables_reader) &&
  reader_header=${reader_header//\\ / } && [ -f "$reader_header" ] ||
  { action="pkg-config"; fail "no reader_header in the package's pkg-config file"; }
git_quiet() { git -c user.name=ci -c user.email=ci@localhost -c init.defaultBranch=main "$@" >/dev/null 2>&1; }

# A project folder $project from the snippet $1 (a folder of $snippets),
# with main.c and tables.c; committed: the current tables and the reader's
# header in tables/, in a git repository whose first commit holds a stale
# dsp_init_tpbp0.inc (a checkout without tables/ when $no_folder is set).
new_project() {
  project="$scratch/$route $mode"
  cp -R "$snippets/$1" "$project"
  cp "$root/examples/without_cmake/main.c" "$root/examples/without_cmake/tables.c" \
    "$root/examples/without_cmake/dsp_init_tables_committed.mk" "$root/examples/without_cmake/dsp_init_tables_committed.py" \
    "$project/"
  if [ "$mode" != generated ]; then
    mkdir "$project/tables"
    "$generator" -o "$project/tables" --header --no-dumps
    cp "$reader_header" "$project/tables/"
    cp "$project/tables/dsp_init_tpbp0.inc" "$scratch/current.inc"
    sed -i 's/^4056,4189, 31,/4056,4189, 30,/' "$project/tables/dsp_init_tpbp0.inc"
    git_quiet -C "$project" init
    git_quiet -C "$project" add -A
    git_quiet -C "$project" commit -m "tables of an older generator"
    cp "$scratch/current.inc" "$project/tables/dsp_init_tpbp0.inc"
    git_quiet -C "$project" commit -am "tables of today's generator"
    [ -z "${no_folder:-}" ] || rm -r "$project/tables"
  fi
}

# Runs the route's build ($1: "update" for the update command), keeping its
# output in $out and its status in $status; prints a line of the table.
build() {
  local what=${1:-}
  status=0
  case $route:$what in
    cmake-*:update) out=$("${user[@]}" cmake --build "$build" --target firmware_dsp_tables_update 2>&1) || status=$? ;;
    cmake-*:*) out=$("${user[@]}" cmake --build "$build" 2>&1) || status=$? ;;
    make:update) out=$("${user[@]}" make -C "$project" DSP_INIT_TABLES="$generator" update-tables 2>&1) || status=$? ;;
    # (-j2: a parallel make must see the files that the generator's run
    # rewrites, as a serial one does)
    make:*) out=$("${user[@]}" make -j2 -C "$project" DSP_INIT_TABLES="$generator" 2>&1) || status=$? ;;
    meson:update) out=$("${user[@]}" meson compile -C "$build" update-tables 2>&1) || status=$? ;;
    meson:*) out=$("${user[@]}" meson compile -C "$build" 2>&1) || status=$? ;;
  esac
  local ran="" compiled=""
  grep -v -e '--check' <<<"$out" |
    grep -q -e 'Generating the DSP tables' -e '--output-dir tables --header' &&
    ran+=" generator"
  checked && ran+=" check"
  grep -q -e 'Updating the committed' -e 'update-tables' <<<"$out" && [ "$what" = update ] && ran+=" update"
  grep -q -E 'main\.c(\.o)?$|-o main\.o' <<<"$out" && compiled+=" main.c"
  grep -q -E 'tables\.c(\.o)?$|-o tables\.o' <<<"$out" && compiled+=" tables.c"
  printf '%-24s %-10s %-26s ran:%-22s recompiled:%-18s exit %s\n' \
    "$route" "$mode" "$action" "${ran:- nothing}" "${compiled:- nothing}" "$status"
  recompiled=$compiled steps=$ran
}
# Whether the output shows a check of committed tables.
checked() { grep -q -e 'Checking the committed DSP tables' -e '--check' <<<"$out"; }
# Whether the generator ran (not its check).
generated() { [[ $steps == *generator* ]]; }
passes() { [ "$status" = 0 ] || fail "failed: $out"; }
recompiles() { [ "$recompiled" = "$1" ] || fail "recompiled '${recompiled# }', not '${1# }': $out"; }
# A rebuild with nothing changed: no step at all.
runs_nothing() {
  passes
  case $route in
    cmake-*-Unix-Makefiles)
      ! grep -q -e 'Generating' -e 'Checking' -e 'Building' -e 'Linking' <<<"$out" || fail "a step ran: $out" ;;
    make)
      [ -z "$(grep -v -e '^make\(\[[0-9]*\]\)\?: ' <<<"$out")" ] || fail "a step ran: $out"
      "${user[@]}" make -q -C "$project" DSP_INIT_TABLES="$generator" >/dev/null 2>&1 ||
        fail "make -q says the build is out of date"
      [ -z "$("${user[@]}" make -n -C "$project" DSP_INIT_TABLES="$generator" 2>&1 |
              grep -v -e '^make\(\[[0-9]*\]\)\?: ')" ] || fail "make -n lists commands" ;;
    *) [ "$(grep -v '^ninja: Entering\|^INFO: \|^$' <<<"$out")" = "ninja: no work to do." ] ||
         fail "a step ran: $out" ;;
  esac
}
# The build fails, naming the file ($1) and the update command.
refuses() {
  [ "$status" != 0 ] || fail "the build passed: $out"
  grep -q -F "$1" <<<"$out" || fail "the output does not say '$1': $out"
  local update
  case $route in
    cmake-*) update="--target firmware_dsp_tables_update" ;;
    make) update="make update-tables" ;;
    meson) update="meson compile -C \"$build\" update-tables" ;;
  esac
  grep -q -F -- "$update" <<<"$out" || fail "the output names no update command: $out"
}

# The route's project, configured: $1 is the snippet.
configure() {
  new_project "$1"
  build="$scratch/$route $mode build"
  case $route in
    cmake-*)
      local generator_name=${route#cmake-*-} how=${route#cmake-}
      how=${how%%-*}
      generator_name=${generator_name//-/ }
      local options=(-G "$generator_name")
      case $how in
        package) options+=(-DCMAKE_PREFIX_PATH="$plain_prefix") ;;
        fetch) options+=(-DFETCHCONTENT_SOURCE_DIR_DSP_INIT_TABLES="$root" -DDSP_INIT_TABLES_GENERATOR="$generator") ;;
        subdirectory)
          mkdir -p "$project/third_party"
          ln -s "$root" "$project/third_party/dsp_init_tables"
          options+=(-DDSP_INIT_TABLES_GENERATOR="$generator") ;;
      esac
      [ "$mode" = generated ] || sed -i "s/^dsp_init_tables_add(firmware [^)]*).*$/$committed_line/" "$project/CMakeLists.txt"
      "${user[@]}" cmake -S "$project" -B "$build" "${options[@]}" "${@:2}" >"$build.log" 2>&1 ||
        fail "does not configure: $(cat "$build.log")" ;;
    meson)
      "${user[@]}" meson setup "$build" "$project" >"$build.log" 2>&1 || fail "does not configure: $(cat "$build.log")" ;;
  esac
}

# Both modes through the route's working day.
route_day() {
  case $route in
    cmake-package-*) snippet=installed ;;
    cmake-fetch-*) snippet=fetch ;;
    cmake-subdirectory-*) snippet=subdirectory ;;
    *) snippet=$route ;;
  esac

  mode=generated action=configure
  configure "$snippet"
  case $route in
    cmake-*) generated=$build/firmware_dsp_tables ;;
    make) generated=$project/tables ;;
    meson) generated=$build ;;
  esac
  action="first build"; build first && passes && recompiles " main.c tables.c"
  action=unchanged; build && runs_nothing
  rm "$generated/dsp_init_tpbp0.inc"
  action="deleted a file"; build && passes && recompiles " tables.c"
  [ -f "$generated/dsp_init_tpbp0.inc" ] || fail "not generated again: $out"
  action=unchanged; build && runs_nothing
  # The generator's bytes decide, not its time stamp: another program put
  # in place with an older time regenerates the tables, and so does the
  # first one put back; the same bytes, touched or installed again, run
  # nothing.
  install_program "$link_dir/other"
  action="other generator, older"; build && passes && recompiles " main.c tables.c"
  grep -q 'Include EACH' "$generated/dsp_init_tables.h" || fail "the header was not written again: $out"
  install_program "$link_dir/original"
  action="original back, older"; build && passes && recompiles " main.c tables.c"
  grep -q 'Include each' "$generated/dsp_init_tables.h" || fail "the header was not written again: $out"
  touch "$program"
  action="generator touched"; build && passes && recompiles "" && ! generated || fail "the generator ran: $out"
  action=unchanged; build && runs_nothing
  install_program "$link_dir/original" "now"
  action="same bytes installed"; build && passes && recompiles "" && ! generated || fail "the generator ran: $out"
  action=unchanged; build && runs_nothing
  if [[ $route == cmake-* ]]; then
    # The build's own folder holds only what the build generates: a switch
    # of layout (in lower case, as on the command line) removes the other
    # layout's include files, and clean removes the folder.
    sed -i 's/^dsp_init_tables_add(firmware HEADER NO_DUMPS)/dsp_init_tables_add(firmware HEADER NO_DUMPS LAYOUT compact)/' \
      "$project/CMakeLists.txt"
    action="layout compact"; build && passes && recompiles " main.c tables.c"
    [ -f "$generated/dsp_compact_tpb0.inc" ] && [ ! -e "$generated/dsp_init_tpb0.inc" ] ||
      fail "the folder holds $(ls "$generated"): $out"
    action=unchanged; build && runs_nothing
    action=clean; out=$("${user[@]}" cmake --build "$build" --target clean 2>&1) || fail "clean failed: $out"
    [ ! -e "$generated" ] || fail "clean left $(ls "$generated")"
    action="after clean"; build && passes && recompiles " main.c tables.c"
    [ -f "$generated/dsp_compact_tpb0.inc" ] || fail "not generated again: $out"
  fi

  # A checkout without tables/ yet: the update makes the folder and the
  # files (the same bytes as those committed).
  mode=committed action=configure
  case $route in
    make|meson|cmake-package-*) no_folder=1 configure "committed" ;;
    *) no_folder=1 configure "$snippet" ;;
  esac
  [ "$route" != meson ] || [ "$(grep -c 'no tables in tables/ yet: make them with: meson compile -C "'"$build"'" update-tables' \
    "$build.log")" = 1 ] || fail "setup does not say how to make the tables: $(cat "$build.log")"
  action="no folder"; build && refuses "tables"
  action="first update"; build update && passes
  [ -z "$(git -C "$project" status --porcelain -- tables)" ] ||
    fail "the update did not write the committed files: $(git -C "$project" status --porcelain -- tables)"
  action="first build"; build && passes && recompiles " main.c tables.c"
  checked || fail "no check ran: $out"
  action=unchanged; build && runs_nothing
  sed -i 's/^4007,4189, 0x00000001,/4007,4189, 0x00000002,/' "$project/tables/dsp_init_tpb0.inc"
  echo "/* edited */" >>"$project/tables/dsp_init_tables_reader.h"
  # (A file that differs in its first line only: in the generator's first
  # write, its later writes the same.)
  sed -i '3s/^4003,4185, 0x00000001,/4003,4185, 0x00000002,/' "$project/tables/dsp_init_tpmb0.inc"
  action="hand-edited"; build && refuses "dsp_init_tpb0.inc differs"
  grep -q 'dsp_init_tables_reader.h differs' <<<"$out" || fail "the reader's header is not named: $out"
  grep -q 'dsp_init_tpmb0.inc differs' <<<"$out" || fail "a file edited in its first line is not named: $out"
  action=update; build update && passes
  action="after the update"; build && passes && recompiles " main.c tables.c"
  git_quiet -C "$project" checkout HEAD~1 -- tables/dsp_init_tpbp0.inc
  action="stale from git"; build && refuses "dsp_init_tpbp0.inc differs"
  git_quiet -C "$project" checkout HEAD -- tables/dsp_init_tpbp0.inc
  action="current from git"; build && passes && recompiles " tables.c"
  rm "$project/tables/dsp_init_tpmbp0.inc"
  action="deleted a file"; build && refuses "dsp_init_tpmbp0.inc"
  action=update; build update && passes
  action="after the update"; build && passes
  action=unchanged; build && runs_nothing
  # A generator with other bytes put in place with an older time is
  # checked again and fails; the first one put back passes; the same bytes,
  # touched or installed again, check nothing.
  install_program "$link_dir/other"
  action="other generator, older"; build && refuses "dsp_init_tables.h differs"
  install_program "$link_dir/original"
  action="original back, older"; build && passes && recompiles "" && { checked || fail "no check ran: $out"; }
  touch "$program"
  action="generator touched"; build && passes && recompiles "" && ! checked || fail "a check ran: $out"
  action=unchanged; build && runs_nothing
  install_program "$link_dir/original" "now"
  action="same bytes installed"; build && passes && recompiles "" && ! checked || fail "a check ran: $out"
  action=unchanged; build && runs_nothing
  [ -z "$(git -C "$project" status --porcelain -- tables)" ] ||
    fail "git sees changes in tables/: $(git -C "$project" status --porcelain -- tables)"
}
if [ "$route" != no-generator ]; then
  route_day
  echo "$route: generated tables come back when deleted; committed tables are checked, never written by a build"
  exit 0
fi

# Committed tables where no generator can be had: used as they are, said
# once, in one line, at configure time (Make: on each run).
mode=unchecked action="no generator"
route=cmake-subdirectory-Ninja
configure subdirectory -DDSP_INIT_TABLES_CHECK_COMMITTED=OFF
grep -q 'the tables in .* are used unchecked (DSP_INIT_TABLES_CHECK_COMMITTED is OFF)' "$build.log" ||
  fail "configure does not say so: $(cat "$build.log")"
build && passes && ! checked || fail "a check ran: $out"
action="update, unchecked"; build update && passes
route=cmake-cross-no-host-compiler
# The cross compiler (the host's cc, as the target's), its binary tools,
# ninja and pkg-config are on the PATH; no C++ compiler and no generator.
mkdir "$scratch/bin"
for tool in cc as ld ar ranlib ninja pkg-config; do ln -s "$(command -v "$tool")" "$scratch/bin/$tool"; done
bare=(env -u CC -u CXX -u CFLAGS -u CXXFLAGS -u CPPFLAGS -u LDFLAGS -u MAKEFLAGS -u PKG_CONFIG_LIBDIR
      PKG_CONFIG_PATH="$plain_prefix/share/pkgconfig" PATH="$scratch/bin")
new_project subdirectory
mkdir -p "$project/third_party" && ln -s "$root" "$project/third_party/dsp_init_tables"
sed -i "s/^dsp_init_tables_add(firmware [^)]*).*$/$committed_line/" "$project/CMakeLists.txt"
build=$scratch/$route-build
# CMake also looks in the system's folders: those are ignored.
"${bare[@]}" "$(command -v cmake)" -S "$project" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/tests/cross_parent/host_as_target.cmake" \
  -DCMAKE_IGNORE_PATH="/usr/local/sbin;/usr/local/bin;/usr/sbin;/usr/bin;/sbin;/bin;$(dirname "$(command -v c++ || echo /)")" \
  >"$build.log" 2>&1 ||
  fail "does not configure: $(cat "$build.log")"
[ "$(grep -c 'used unchecked' "$build.log")" = 1 ] || fail "configure does not say so once: $(cat "$build.log")"
grep -q 'used unchecked (no C++ compiler for the build host' "$build.log" || fail "no reason given: $(cat "$build.log")"
out=$("${bare[@]}" "$(command -v cmake)" --build "$build" 2>&1) || fail "does not build: $out"

# A checkout with nothing installed: no package, no generator, no
# pkg-config file; the committed snippets as they are.
mode=unchecked action="nothing installed"
nothing=(env -u CC -u CXX -u CFLAGS -u CXXFLAGS -u CPPFLAGS -u LDFLAGS -u MAKEFLAGS -u PKG_CONFIG_PATH
         PKG_CONFIG_LIBDIR="$scratch/no-pkgconfig" PATH="$PATH")
mkdir "$scratch/no-pkgconfig"
route=cmake-package
new_project committed
build=$scratch/$route-build
"${nothing[@]}" cmake -S "$project" -B "$build" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_dsp_init_tables=ON \
  >"$build.log" 2>&1 || fail "does not configure: $(cat "$build.log")"
[ "$(grep -c 'used unchecked' "$build.log")" = 1 ] || fail "configure does not say so once: $(cat "$build.log")"
out=$("${nothing[@]}" cmake --build "$build" 2>&1) || fail "does not build: $out"
route=make
new_project committed
out=$("${nothing[@]}" make -C "$project" DSP_INIT_TABLES=dsp_init_tables_not_installed 2>&1) || fail "does not build: $out"
[ "$(grep -c 'used unchecked' <<<"$out")" = 1 ] || fail "make does not say so once: $out"
route=meson
new_project committed
build=$scratch/meson-no-generator-build
"${nothing[@]}" meson setup "$build" "$project" >"$build.log" 2>&1 || fail "does not configure: $(cat "$build.log")"
[ "$(grep -c 'used unchecked' "$build.log")" = 1 ] || fail "meson does not say so once: $(cat "$build.log")"
out=$("${nothing[@]}" meson compile -C "$build" 2>&1) || fail "does not build: $out"
echo "committed tables without a generator or package: used as they are, and said so"
