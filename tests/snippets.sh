# SPDX-License-Identifier: MIT
# Sourced by the checks that build the documentation's snippets.
# extract_snippets <Markdown file> <folder>: copies each code block that
# follows a line "<!-- snippet: NAME -->" into <folder>/NAME, as it stands.
extract_snippets() {
  awk -v out="$2" '
    /^<!-- snippet: .* -->$/ { name = $3; next }
    /^```/ && name != "" && !inside { inside = 1; file = out "/" name; system("mkdir -p \"$(dirname \"" file "\")\""); printf "" > file; next }
    /^```/ && inside { inside = 0; close(file); name = ""; next }
    inside { print >> file }
  ' "$1"
}
