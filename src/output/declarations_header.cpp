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
    " * their element counts, written by dsp_init_tables.  Include each .inc file\n"
    " * in exactly one source file, and this header wherever the arrays are read;\n"
    " * in C++, include it before the .inc file too, which gives the array external\n"
    " * (and C) linkage. */\n"
    "#ifndef DSP_INIT_TABLES_H\n"
    "#define DSP_INIT_TABLES_H\n"
    "\n";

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
    char line[256];
    char name[128];
    bool written = write_output(output, opening, sizeof opening - 1);
    for (int k = 0; written && k < n; ++k) {
        count_name(name, sizeof name, arrays[k].name);
        const int length = std::snprintf(line, sizeof line, "#define %s %d\n", name, arrays[k].elements);
        written = write_output(output, line, static_cast<std::size_t>(length));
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
