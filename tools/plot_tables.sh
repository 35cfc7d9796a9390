#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Draws the tables from their dump files: per row, the value M x 2^E against
# the column on a log scale, for both table sets.  The line of a row covers
# the stretch its mantissa include file lists (filled dots at its ends); an
# open circle marks where the exponent include file's stretch begins.
# Needs gnuplot (Debian package gnuplot-nox) and od.
# Usage: tools/plot_tables.sh [directory with the dumps] [output .png]
set -euo pipefail
dir=${1:-.}
out=${2:-docs/tables.png}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# One set's dumps as plot data.  Rows of equal slope hold equal values, so
# each distinct row is drawn once, named by every row that shares it and by
# its slope.  For each distinct row, in order of first appearance: a block of
# "column value" in <set>.dat (the listed entries), its stretch ends in
# <set>.ends, the exponent stretch's first column in <set>.ends.exp, and a
# title line in <set>.titles.  The dumps are little-endian; od reads them in
# host order (checked below).
to_data() {
  paste <(od -An -v -t d4 -w4 "$dir/$1") <(od -An -v -t d4 -w4 "$dir/$2") |
    awk -v out="$scratch/$3" '
      function end_row(   k) {
        rows[row] = text; lo_of[row] = lo; hi_of[row] = hi; elo_of[row] = elo
        ends[row] = sprintf("%d %.10g\n%d %.10g\n", lo, vlo, hi, vhi)
        exp_end[row] = sprintf("%d %.10g\n", elo, velo)
        # the slope, from the ratio across the exponent stretch
        slope[row] = log(vhi / velo) / log(2) / (hi - elo)
      }
      {
        r = int((NR - 1) / 8192); col = (NR - 1) % 8192
        if (r >= 29) next
        if (col == 0) { if (r > 0) end_row(); row = r; text = ""; lo = -1; elo = -1 }
        m = $1; e = $2
        # listed when positive before saturation: an overflowed entry reads
        # 2147483647 with the exponent -32 of the doubling limit
        if (m > 0 && !(m == 2147483647 && e == -32)) {
          v = m * 2 ^ e
          text = text sprintf("%d %.10g\n", col, v)
          if (lo < 0) { lo = col; vlo = v }
          hi = col; vhi = v
          if (e > -32 && elo < 0) { elo = col; velo = v }
        }
      }
      END {
        end_row()
        n = 0
        for (r = 0; r < 29; ++r) {
          for (g = 0; g < n && rows[first[g]] != rows[r]; ++g) ;
          if (g == n) { first[n++] = r; names[g] = r } else names[g] = names[g] ", " r
        }
        for (g = 0; g < n; ++g) {
          r = first[g]
          printf "%s\n\n", rows[r] > (out ".dat")
          printf "%s", ends[r] > (out ".ends")
          printf "%s", exp_end[r] > (out ".ends.exp")
          printf "slope %.3g: row%s %s\n", slope[r], (index(names[g], ",") ? "s" : ""),
                 names[g] > (out ".titles")
        }
      }'
}

[ "$(printf '\001\000\000\000' | od -An -t d4 | tr -d ' ')" = 1 ] ||
  { echo "plot_tables: this host is not little-endian" >&2; exit 1; }
to_data tpb0.dmp tpbp0.dmp first
to_data tpmb0.dmp tpmbp0.dmp second

# One plot command per set: a line per distinct row, titled from .titles.
plot_command() {
  local k=0 cmd="plot"
  while IFS= read -r title; do
    cmd+=" \"$scratch/$1.dat\" index $k using 1:2 with lines lt $((k + 1)) lw 1.5 title \"$title\","
    k=$((k + 1))
  done <"$scratch/$1.titles"
  cmd+=" \"$scratch/$1.ends\" using 1:2 with points pt 7 ps 0.6 lc rgb \"black\" title \"ends of the listed stretch\","
  cmd+=" \"$scratch/$1.ends.exp\" using 1:2 with points pt 6 ps 0.9 lc rgb \"black\" title \"first column of the exponent stretch\""
  echo "$cmd"
}

mkdir -p "$(dirname "$out")"
gnuplot <<GNUPLOT
set terminal pngcairo size 1500,650 font "sans,10"
set output "$out"
set multiplot layout 1,2 title "dsp\\\\_init\\\\_tables: M x 2^E per row (rows of equal slope share a line)"
set logscale y
set format y "10^{%L}"
set xlabel "column"
set ylabel "M x 2^E"
set grid
set key inside top left font ",8" spacing 0.9 box opaque
set xrange [3930:4280]
colours = "#1f77b4 #ff7f0e #2ca02c #d62728 #9467bd #8c564b #e377c2 #7f7f7f #bcbd22 #17becf #000080 #808000 #008080 #800000 #ff00ff"
do for [k=1:15] { set linetype k lc rgb word(colours, k) }
set title "scale sqrt(2)/20: init\\\\_tpb, init\\\\_tpbp"
$(plot_command first)
set title "scale 0.2: init\\\\_tpmb, init\\\\_tpmbp"
$(plot_command second)
unset multiplot
GNUPLOT
echo "wrote $out"
