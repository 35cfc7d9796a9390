// SPDX-License-Identifier: MIT
// The declarations header, byte for byte (every line ends in a line feed):
//
//   /* ...what it is for, and the generator's version... */
//   #ifndef DSP_INIT_TABLES_H
//   #define DSP_INIT_TABLES_H
//
//   /* ... */
//   #define DSP_INIT_TABLES_GENERATOR_VERSION "1.2.0"
//
//   /* ... */
//   #include <limits.h>
//   #if INT_MAX != 2147483647
//   #error "..."
//   #endif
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
//   #if defined(__cplusplus) && __cplusplus >= 201703L
//   #define DSP_INIT_TABLES_ROW_STARTS inline const unsigned short
//   #else
//   #define DSP_INIT_TABLES_ROW_STARTS static const unsigned short
//   #endif
//   DSP_INIT_TABLES_ROW_STARTS init_tpb_row_starts[DSP_INIT_TABLES_ROWS] DSP_INIT_TABLES_UNUSED = {
//       0, 185, ...
//   };
//   ...
//
//   /* ... */
//   #ifndef DSP_INIT_TABLES_ATTRIBUTES
//   #define DSP_INIT_TABLES_ATTRIBUTES
//   #endif
//
//   #ifdef __cplusplus
//   extern "C" {
//   #endif
//
//   extern const int init_tpb[INIT_TPB_COUNT] DSP_INIT_TABLES_ATTRIBUTES;
//   ...
//
//   #ifdef __cplusplus
//   }
//   #endif
//
//   #endif
#include "declarations_header.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "outputs.h"
#include "report.h"

#ifndef DSP_INIT_TABLES_VERSION
#error "the build defines DSP_INIT_TABLES_VERSION, the project's version"
#endif

namespace {

// The opening, after the first lines of its comment, which name the
// layout's files (int_files or compact_files, given them), up to the
// arrays' types.
constexpr char int_files[] =
    "/* Declarations of the arrays that the files %s define, with\n"
    " * their element counts and where each row starts, written by\n";
constexpr char compact_files[] =
    "/* Declarations of the arrays that the files %s define (the\n"
    " * compact layout), with their element counts and rows, written by\n";
constexpr char opening[] =
    " * dsp_init_tables " DSP_INIT_TABLES_VERSION ".  Include each .inc file in exactly one source\n"
    " * file, and this header wherever the arrays are read; in C++, include it\n"
    " * before the .inc file too, which gives the array external (and C)\n"
    " * linkage. */\n"
    "#ifndef DSP_INIT_TABLES_H\n"
    "#define DSP_INIT_TABLES_H\n"
    "\n"
    "/* The version of the generator that wrote this header and the files. */\n"
    "#define DSP_INIT_TABLES_GENERATOR_VERSION \"" DSP_INIT_TABLES_VERSION "\"\n"
    "\n";

// The arrays' types, as each layout has them.
constexpr char int_types[] =
    "/* The arrays are of int, and their values need 32 bits. */\n"
    "#include <limits.h>\n"
    "#if INT_MAX != 2147483647\n"
    "#error \"dsp_init_tables.h: the tables' arrays need an int of 32 bits, which this compiler's int is not\"\n"
    "#endif\n"
    "\n";
constexpr char compact_types[] =
    "/* The compact layout: mantissas of int32_t, shift counts of uint8_t, and\n"
    " * rows of int16_t, {lo, hi, offset, 0}: the row's first and last listed\n"
    " * column, and where its values start less lo, so that column c's value\n"
    " * is at offset + c.  Any int of 16 bits or more reads them. */\n"
    "#define DSP_INIT_TABLES_COMPACT 1\n"
    "#include <stdint.h>\n"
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

// The row starts are inline in C++17 and later: one copy in a program, and
// none in a file that does not use them.  Elsewhere static: the include
// files, which must not change, define nothing but their array, and in C
// the file that includes them need not include this header, so no file
// could be the one to define them.
constexpr char row_starts_opening[] =
    "\n"
    "/* Where row r's line starts in each array: the index of its first listed\n"
    " * column lo; hi follows, then the values of columns lo to hi (none when\n"
    " * lo > hi).  In C++17 and later inline, one copy in a program; else a copy\n"
    " * in each file (GCC keeps an unused one at -O0). */\n"
    "#if defined(__GNUC__)\n"
    "#define DSP_INIT_TABLES_UNUSED __attribute__((unused))\n"
    "#else\n"
    "#define DSP_INIT_TABLES_UNUSED\n"
    "#endif\n"
    "#if defined(__cplusplus) && __cplusplus >= 201703L\n"
    "#define DSP_INIT_TABLES_ROW_STARTS inline const unsigned short\n"
    "#else\n"
    "#define DSP_INIT_TABLES_ROW_STARTS static const unsigned short\n"
    "#endif\n";

// Attributes of the arrays' declarations, which the definitions in the
// .inc files take on.
constexpr char attributes_format[] =
    "\n"
    "/* Attributes of the %s arrays, empty unless defined before this header\n"
    " * is included, the same in every file that includes it; for example, with\n"
    " * GCC or Clang, to place the arrays in a section of their own, aligned:\n"
    " *     -DDSP_INIT_TABLES_ATTRIBUTES='__attribute__((section(\".dsp_tables\"), aligned(8)))'\n"
    " * The file that includes the .inc files must see it: their definitions\n"
    " * take the attributes of these declarations. */\n"
    "#ifndef DSP_INIT_TABLES_ATTRIBUTES\n"
    "#define DSP_INIT_TABLES_ATTRIBUTES\n"
    "#endif\n";

// The header's text, formatted into one buffer and written in one call.
// Its size is bounded: fixed text, and per array a name and numbers of at
// most 5 digits (the row starts' limit, checked first).
struct header_text {
    char bytes[8192];
    std::size_t n;
    bool fits;
};

// The text being formatted: 8 KiB off the stack.  At namespace scope, not a
// function's static: a static object of a function is constructed on its
// first call under a lock (__cxa_guard_acquire), which would link the C++
// runtime's thread-safe initialization into the static program and cost a
// run about 60 KiB of resident memory.
header_text formatted;

// Appends printf's output for format to text; text no longer fits if it
// would not.
[[gnu::format(printf, 2, 3)]] void append(header_text& text, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    const std::size_t room = sizeof text.bytes - text.n;
    const int length = std::vsnprintf(text.bytes + text.n, room, format, arguments);
    va_end(arguments);
    if (length < 0 || static_cast<std::size_t>(length) >= room)
        text.fits = false;
    else
        text.n += static_cast<std::size_t>(length);
}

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

bool write_declarations_header(const char* file_name, const declared_array* arrays, int n, layout l)
{
    const bool compact = l == layout::compact;
    // Each row start is an unsigned short: no array may have more elements.
    for (int k = 0; k < n; ++k)
        if (arrays[k].elements > 65535) {
            say_failure("cannot write %s: %s has %d elements, more than its row starts can index", file_name,
                        arrays[k].name, arrays[k].elements);
            return false;
        }
    formatted.n = 0;
    formatted.fits = true;
    char name[64];
    append(formatted, compact ? compact_files : int_files, described(l).header_files);
    append(formatted, "%s%s", opening, compact ? compact_types : int_types);
    for (int k = 0; k < n; ++k) {
        count_name(name, sizeof name, arrays[k].name);
        append(formatted, "#define %s %d\n", name, arrays[k].elements);
    }
    append(formatted, shape_format, computed_rows - 1, table_columns - 1, computed_rows, table_columns, center_column);
    if (!compact)
        append(formatted, "%s", row_starts_opening);
    for (int k = 0; !compact && k < n; ++k) {
        // "DSP_INIT_TABLES_ROW_STARTS init_tpb_row_starts[...] ... = {", then
        // ten starts a line.
        append(formatted, "DSP_INIT_TABLES_ROW_STARTS %s%s[DSP_INIT_TABLES_ROWS] DSP_INIT_TABLES_UNUSED = {",
               arrays[k].name, described(l).rows_suffix);
        for (int r = 0, start = 0; r < computed_rows; start += line_elements(arrays[k].rows[r]), ++r)
            append(formatted, "%s%d%s", r % 10 == 0 ? "\n    " : " ", start, r + 1 < computed_rows ? "," : "\n};\n");
    }
    append(formatted, attributes_format, compact ? "eight" : "four");
    append(formatted, "%s", "\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n");
    for (int k = 0; k < n; ++k) {
        count_name(name, sizeof name, arrays[k].name);
        append(formatted, "extern const %s %s[%s] DSP_INIT_TABLES_ATTRIBUTES;\n", arrays[k].type, arrays[k].name, name);
        if (compact)
            append(formatted, "extern const int16_t %s%s[DSP_INIT_TABLES_ROWS][4] DSP_INIT_TABLES_ATTRIBUTES;\n",
                   arrays[k].name, described(l).rows_suffix);
    }
    append(formatted, "%s", "\n#ifdef __cplusplus\n}\n#endif\n\n#endif\n");
    if (!formatted.fits) {
        say_failure("cannot write %s: its text is longer than %u bytes", file_name,
                    static_cast<unsigned>(sizeof formatted.bytes));
        return false;
    }
    const int output = begin_output(file_name);
    // A write that failed is recorded: end_output then fails too.
    const bool written = output >= 0 && write_output(output, formatted.bytes, formatted.n);
    return output >= 0 && end_output(output) && written;
}
