# SPDX-License-Identifier: MIT
# Sourced by the checks that hand the installed package in $prefix to Make
# and Meson.  Make takes no space or quote in a path it runs, and Meson no
# byte outside ASCII in a .pc file's own folder, which pkgconf escapes one
# by one.  Sets:
#   link_dir      a fresh folder under a plain path (TMPDIR's where that is
#                 plain, else /tmp), removed on exit;
#   generator     the installed program, through a link in link_dir;
#   plain_prefix  $prefix, or a copy of it in link_dir where its path is not
#                 plain ASCII, whose pkg-config file names the copy (the
#                 installed one names the prefix it was installed into).
plain_parent=${TMPDIR:-/tmp}
LC_ALL=C grep -q '^[A-Za-z0-9/._+-]*$' <<<"$plain_parent" || plain_parent=/tmp
link_dir=$(mktemp -d "$plain_parent/dsp_plain.XXXXXX")
trap 'rm -rf "$link_dir"' EXIT
ln -s "$prefix/bin/dsp_init_tables" "$link_dir/dsp_init_tables"
generator=$link_dir/dsp_init_tables
plain_prefix=$prefix
if LC_ALL=C grep -q '[^ -~]' <<<"$prefix"; then
  plain_prefix=$link_dir/prefix
  cp -R "$prefix" "$plain_prefix"
  sed -i "s|^prefix=.*|prefix=$plain_prefix|" "$plain_prefix/share/pkgconfig/dsp_init_tables_reader.pc"
fi
