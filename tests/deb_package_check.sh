#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the Debian package of a build with cpack and checks it: a valid
# name, a maintainer, dependencies, the program, the reader, the CMake
# package, the manual page (without a warning from man), the changelog, the
# copyright file and the README inside; every folder in it of mode 0755;
# the program extracted from it writes the pinned files; a second package
# made later, under another umask, is byte-identical; Multi-Arch: foreign;
# the program hardened and stripped; lintian finds nothing to say, not even
# a pedantic note (skipped, with the package to install, where lintian is
# missing).  Extracted into a scratch root whose usr/include also holds
# headers that stop a compile (tests/plant_headers.sh), as /usr/include
# would for a cross build: pkg-config gives the reader's own folder,
# -I/usr/include/dsp_init_tables, and with that root as its sysroot, a
# Make build of examples/without_cmake for a Cortex-M4; examples/firmware
# builds with the root's usr as the installed package (both skipped, with
# the packages to install, where pkg-config or the Arm compiler is
# missing).
# Exits 77 (skipped) where the tools cpack needs for a .deb are missing:
# dpkg-deb, dpkg-shlibdeps (for the dependencies) and file; and where the
# build is not a release build (Release, RelWithDebInfo, MinSizeRel), which
# a package is made from: another compiles without optimisation, so without
# the fortified calls.
# Usage: deb_package_check.sh <source root> <build directory> <scratch directory> <build type>
set -euo pipefail
root=$1 build=$2 scratch=$3 build_type=$4
case ${build_type,,} in
  release|relwithdebinfo|minsizerel) ;;
  *) echo "skipped: not a release build (${build_type:-no build type}), which a package is made from"; exit 77 ;;
esac
for tool in dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev file:file; do
  command -v "${tool%%:*}" >/dev/null || { echo "skipped: ${tool%%:*} missing (Debian package ${tool#*:})"; exit 77; }
done
fail() { echo "deb package check: $*" >&2; exit 1; }

rm -rf "$scratch" && mkdir -p "$scratch"
(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >/dev/null)
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made: $(ls "$scratch/out")"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" =~ ^[a-z0-9][a-z0-9.+-]+$ ]] || fail "not a Debian package name: $(field Package)"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "no maintainer or description"
[[ "$(field Depends)" == *libc6* ]] || fail "no dependency on the C library: $(field Depends)"
[ "$(field Multi-Arch)" = foreign ] || fail "Multi-Arch is '$(field Multi-Arch)', not foreign"

listing=$(dpkg-deb -c "$deb")
for f in ./usr/bin/dsp_init_tables \
         ./usr/include/dsp_init_tables/dsp_init_tables_reader.h \
         ./usr/share/man/man1/dsp_init_tables.1.gz \
         ./usr/share/doc/dsp-init-tables/changelog.gz \
         ./usr/share/doc/dsp-init-tables/copyright \
         ./usr/lib/cmake/dsp_init_tables/dsp_init_tables-config.cmake \
         ./usr/lib/cmake/dsp_init_tables/dsp_init_tables-config-version.cmake \
         ./usr/lib/cmake/dsp_init_tables/dsp_init_tables-targets.cmake \
         ./usr/lib/cmake/dsp_init_tables/dsp_init_tables_add.cmake \
         ./usr/lib/cmake/dsp_init_tables/dsp_init_tables_check.cmake \
         ./usr/lib/cmake/dsp_init_tables/dsp_init_tables_generate.cmake \
         ./usr/share/pkgconfig/dsp_init_tables_reader.pc \
         ./usr/share/doc/dsp-init-tables/README.md; do
  grep -q " $f\$" <<<"$listing" || fail "$f is not in $(basename "$deb")"
done

# Folders 0755 whatever the umask of the build that made them.
odd=$(awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { print $1, $NF }' <<<"$listing")
[ -z "$odd" ] || fail "folders of another mode: $odd"

dpkg-deb -x "$deb" "$scratch/root"
mkdir "$scratch/run"
(cd "$scratch/run" && "$scratch/root/usr/bin/dsp_init_tables")
cmake -DDIR="$scratch/run" -P "$root/tests/check_digests.cmake"
if command -v man >/dev/null; then
  warnings=$(man --warnings -l "$scratch/root/usr/share/man/man1/dsp_init_tables.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns: $warnings"
fi

# Reproducible: the same commit packaged again, a second later and under
# another umask, gives the same bytes (time stamps come from the commit,
# modes from the build).
sleep 1
if [ "$(umask)" = 0022 ]; then other_umask=077; else other_umask=022; fi
(cd "$scratch" && umask $other_umask &&
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/again" >/dev/null)
cmp "$deb" "$scratch/again/$(basename "$deb")" || fail "a second package differs"

# Hardened as Debian's programs: bound at start, read-only relocations,
# stack protector, fortified calls; stripped, without .comment.
program=$scratch/root/usr/bin/dsp_init_tables
if command -v readelf >/dev/null; then
  dynamic=$(readelf -W -d "$program") headers=$(readelf -W -l "$program") symbols=$(readelf -W --dyn-syms "$program")
  sections=$(readelf -W -S "$program")
  grep -q 'BIND_NOW' <<<"$dynamic" || fail "the program is not bound at start (-z now)"
  grep -q 'GNU_RELRO' <<<"$headers" || fail "the program has no read-only relocations"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "the program has no stack protector"
  grep -q '_chk@' <<<"$symbols" || fail "the program calls no fortified function"
  ! grep -q -e ' \.symtab' -e ' \.comment' <<<"$sections" || fail "the program is not stripped"
fi

# The reader reaches a firmware alone: through pkg-config, by its plain
# path; with the root as the target's, in the Make recipe and in the CMake
# package.  The Arm compiler's checks are those of firmware_check.sh.
sh "$root/tests/plant_headers.sh" "$scratch/root/usr/include"
if command -v pkg-config >/dev/null; then
  flags=$(env -u PKG_CONFIG_LIBDIR -u PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_PATH="$scratch/root/usr/share/pkgconfig" \
    pkg-config --cflags dsp_init_tables_reader)
  [ "${flags%% }" = -I/usr/include/dsp_init_tables ] || fail "pkg-config's flags are '$flags'"
  firmware_note="pkg-config: -I/usr/include/dsp_init_tables"
  # The zip (made so for Windows) is unpacked anywhere: pkg-config finds
  # the reader in the unpacked folder, whose prefix its file names
  # relative to its own folder.  (pkgconf escapes spaces and bytes outside
  # ASCII with a backslash.)
  (cd "$scratch" && cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$scratch/zip" >/dev/null)
  mkdir "$scratch/unzipped"
  (cd "$scratch/unzipped" && cmake -E tar xf "$(echo "$scratch"/zip/*.zip)")
  unzipped=$(echo "$scratch"/unzipped/*)
  flags=$(env -u PKG_CONFIG_LIBDIR -u PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_PATH="$unzipped/share/pkgconfig" \
    pkg-config --cflags dsp_init_tables_reader)
  folder=${flags#-I} folder=${folder%% } folder=${folder//\\/}
  [[ $folder == "$unzipped"/* && -f $folder/dsp_init_tables_reader.h ]] ||
    fail "pkg-config's flags in the unpacked zip are '$flags'"
  firmware_note+=", and the unpacked zip's folder"
else
  firmware_note="pkg-config skipped (Debian package pkgconf)"
fi
if ! command -v arm-none-eabi-gcc >/dev/null ||
   [ "$(arm-none-eabi-gcc -print-file-name=nosys.specs)" = nosys.specs ]; then
  firmware_note+="; the firmware builds skipped (Debian packages gcc-arm-none-eabi libnewlib-arm-none-eabi)"
else
  bash "$root/tests/firmware_check.sh" "$root" "$scratch/firmware" package "$scratch/root/usr" >/dev/null ||
    fail "examples/firmware does not build with the package's CMake files"
  if command -v pkg-config >/dev/null && command -v make >/dev/null; then
    # Make takes no space in the generator's path, pkgconf none in a sysroot.
    prefix=$scratch/root/usr
    . "$root/tests/plain_paths.sh" # link_dir, generator
    cp -R "$scratch/root" "$link_dir/root"
    cp -R "$root/examples/without_cmake" "$link_dir/make"
    arm="-mcpu=cortex-m4 -mthumb -mfloat-abi=hard -mfpu=fpv4-sp-d16"
    out=$(env -u READER -u PKG_CONFIG_LIBDIR PKG_CONFIG_PATH="$link_dir/root/usr/share/pkgconfig" \
      PKG_CONFIG_SYSROOT_DIR="$link_dir/root" make -C "$link_dir/make" DSP_INIT_TABLES="$generator" \
      CC=arm-none-eabi-gcc CFLAGS="$arm -O2 -Wall -Wextra -pedantic" LDFLAGS="$arm --specs=nosys.specs" 2>&1) ||
      fail "the Make recipe's build for a Cortex-M4 failed: $out"
    readelf -h "$link_dir/make/lookup" | grep -q 'Machine: *ARM$' || fail "the Make recipe's lookup is no Arm program"
    firmware_note+="; the firmware builds with the package's CMake files and with Make"
  else
    firmware_note+="; the firmware builds with the package's CMake files (Make's skipped: Debian packages make, pkgconf)"
  fi
fi

if command -v lintian >/dev/null; then
  said=$(lintian -I --pedantic "$deb" 2>&1 | grep -v '^running with root privileges is not recommended!$' || true)
  [ -z "$said" ] || fail "lintian: $said"
  lintian_note="lintian: nothing to say"
else
  lintian_note="lintian skipped (Debian package lintian)"
fi
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes, reproducible; $firmware_note; $lintian_note"
