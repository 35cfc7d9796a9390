// SPDX-License-Identifier: MIT
// The declarations header, byte for byte (every line ends in a line feed):
//
//   /* ...what it is for... */
//   #ifndef DSP_INIT_TABLES_H
//   #define DSP_INIT_TABLES_H
//
//   #define INIT_TPB_COUNT 7142
//   ...
//
//   /* ... */
//   #define DSP_INIT_TABLES_ROWS 29
//   #define DSP_INIT_TABLES_COLUMNS 8192
//   #define DSP_INIT_TABLES_CENTER_COLUMN 4090
//
//   /* ... */
//   #if defined(__GNUC__)
//   #define DSP_INIT_TABLES_UNUSED __attribute__((unused))
//   #else
//   #define DSP_INIT_TABLES_UNUSED
//   #endif
//   static const unsigned short init_tpb_row_starts[DSP_INIT_TABLES_ROWS] DSP_INIT_TABLES_UNUSED = {
//       0, 185, ...
//   };
//   ...
//
//   #ifdef __cplusplus
//   extern "C" {
//   #endif
//
//   extern const int init_tpb[INIT_TPB_COUNT];
//   ...
//
//   #ifdef __cplusplus
//   }
//   #endif
//
//   #endif
#include "declarations_header.h"

#include <cstdio>
#include <cstring>

#include "outputs.h"

namespace {

constexpr char opening[] =
    "/* Declarations of the arrays that the files dsp_init_*0.inc define, with\n"
    " * their element counts and where each row starts, written by\n"
    " * dsp_init_tables.  Include each .inc file in exactly one source file, and\n"
    " * this header wherever the arrays are read; in C++, include it before the\n"
    " * .inc file too, which gives the array external (and C) linkage. */\n"
    "#ifndef DSP_INIT_TABLES_H\n"
    "#define DSP_INIT_TABLES_H\n"
    "\n";

// The tables' shape, and the attribute that keeps a compiler quiet about
// row starts a translation unit does not use.
constexpr char shape_format[] =
    "\n"
    "/* The tables: rows 0 to %d are listed, each of columns 0 to %d; in the\n"
    " * centre column every row holds the scale itself (2^0). */\n"
    "#define DSP_INIT_TABLES_ROWS %d\n"
    "#define DSP_INIT_TABLES_COLUMNS %d\n"
    "#define DSP_INIT_TABLES_CENTER_COLUMN %d\n";

constexpr char row_starts_opening[] =
    "\n"
    "/* Where row r's line starts in each array: the index of its first listed\n"
    " * column lo; hi follows, then the values of columns lo to hi (none when\n"
    " * lo > hi). */\n"
    "#if defined(__GNUC__)\n"
    "#define DSP_INIT_TABLES_UNUSED __attribute__((unused))\n"
    "#else\n"
    "#define DSP_INIT_TABLES_UNUSED\n"
    "#endif\n";

// The count constant's name: the array's name in upper case, "_COUNT" after.
void count_name(char* out, std::size_t size, const char* array_name)
{
    std::size_t k = 0;
    for (; array_name[k] != '\0' && k + 7 < size; ++k) {
        const char c = array_name[k];
        out[k] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    std::memcpy(out + k, "_COUNT", 7);
}

} // namespace

// Writes file_name: an include guard, a count constant per array
// ("INIT_TPB_COUNT") and an extern declaration of each.
bool write_declarations_header(const char* file_name, const declared_array* arrays, int n)
{
    const int output = begin_output(file_name);
    if (output < 0)
        return false;
    char line[512];
    char name[128];
    bool written = write_output(output, opening, sizeof opening - 1);
    for (int k = 0; written && k < n; ++k) {
        count_name(name, sizeof name, arrays[k].name);
        const int length = std::snprintf(line, sizeof line, "#define %s %d\n", name, arrays[k].elements);
        written = write_output(output, line, static_cast<std::size_t>(length));
    }
    const int shape_length = std::snprintf(line, sizeof line, shape_format, computed_rows - 1,
                                           table_columns - 1, computed_rows, table_columns, center_column);
    written = written && write_output(output, line, static_cast<std::size_t>(shape_length)) &&
              write_output(output, row_starts_opening, sizeof row_starts_opening - 1);
    for (int k = 0; written && k < n; ++k) {
        // "static const unsigned short init_tpb_row_starts[...] ... = {", then
        // ten starts a line.  The starts fit: no array has 65,536 elements.
        int length = std::snprintf(line, sizeof line,
                                   "static const unsigned short %s_row_starts[DSP_INIT_TABLES_ROWS] "
                                   "DSP_INIT_TABLES_UNUSED = {",
                                   arrays[k].name);
        for (int r = 0; length > 0 && r < computed_rows; ++r)
            length += std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length),
                                    "%s%d%s", r % 10 == 0 ? "\n    " : " ", arrays[k].row_starts[r],
                                    r + 1 < computed_rows ? "," : "\n};\n");
        written = length > 0 && static_cast<std::size_t>(length) < sizeof line &&
                  arrays[k].elements <= 65535 &&
                  write_output(output, line, static_cast<std::size_t>(length));
    }
    constexpr char c_linkage[] = "\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n";
    written = written && write_output(output, c_linkage, sizeof c_linkage - 1);
    for (int k = 0; written && k < n; ++k) {
        count_name(name, sizeof name, arrays[k].name);
        const int length =
            std::snprintf(line, sizeof line, "extern const int %s[%s];\n", arrays[k].name, name);
        written = write_output(output, line, static_cast<std::size_t>(length));
    }
    constexpr char closing[] = "\n#ifdef __cplusplus\n}\n#endif\n\n#endif\n";
    if (written)
        write_output(output, closing, sizeof closing - 1);
    return end_output(output);
}
