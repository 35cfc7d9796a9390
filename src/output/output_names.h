// SPDX-License-Identifier: MIT
// The files a run writes and the arrays they define, named once: each
// layout's description (its include files, their arrays and element
// types), the dumps and the declarations header.  The run, the include and
// header writers, the usage text, the number of outputs a run holds
// (capacity.h) and the tests take every name from here; the
// layout_names test holds the build files, the documentation's snippets
// and the README's .gitattributes lines against it.
#ifndef DSP_INIT_TABLES_OUTPUT_NAMES_H
#define DSP_INIT_TABLES_OUTPUT_NAMES_H

// The four tables: two sets of a mantissa table and an exponent table.
constexpr int table_count = 4;

// How the include files hold the tables: each as one array of int (the
// original files, the default), or as fixed-width arrays of <stdint.h>
// (int32_t mantissas, uint8_t shift counts and int16_t rows), about a
// third smaller, and usable where int has 16 bits.  The dumps and the
// header's name are the same in both.
enum class layout { int_arrays, compact };
constexpr int layout_count = 2;

// What the files of one layout are called.  Table t's include file is
// include_prefix, its stem, and "0.inc"; its array is "init_", its stem and
// array_suffix.  A table's rows, beside its array: in the int layout the
// header's "<array>_row_starts", in the compact layout the include file's
// "<array>_rows".
struct layout_description {
    const char* option;         // --layout's value: "int", "compact"
    const char* include_prefix; // "dsp_init_"
    const char* include_files[table_count];
    const char* arrays[table_count];
    const char* element_types[table_count];
    const char* rows_suffix;  // "_row_starts", "_rows"
    const char* header_files; // the header's name for the include files: "dsp_init_*0.inc"
};

// Each table's stem: mantissas and exponents of the first set, then of the
// second.
inline constexpr const char* table_stems[table_count] = {"tpb", "tpbp", "tpmb", "tpmbp"};

// The layouts, in the order of enum layout.
inline constexpr layout_description layouts[layout_count] = {
    {"int",
     "dsp_init_",
     {"dsp_init_tpb0.inc", "dsp_init_tpbp0.inc", "dsp_init_tpmb0.inc", "dsp_init_tpmbp0.inc"},
     {"init_tpb", "init_tpbp", "init_tpmb", "init_tpmbp"},
     {"int", "int", "int", "int"},
     "_row_starts",
     "dsp_init_*0.inc"},
    {"compact",
     "dsp_compact_",
     {"dsp_compact_tpb0.inc", "dsp_compact_tpbp0.inc", "dsp_compact_tpmb0.inc", "dsp_compact_tpmbp0.inc"},
     {"init_tpb_compact", "init_tpbp_compact", "init_tpmb_compact", "init_tpmbp_compact"},
     {"int32_t", "uint8_t", "int32_t", "uint8_t"},
     "_rows",
     "dsp_compact_*0.inc"},
};

// Each table's dump, "<stem>0.dmp", in either layout.
inline constexpr const char* dump_names[table_count] = {"tpb0.dmp", "tpbp0.dmp", "tpmb0.dmp", "tpmbp0.dmp"};

// The declarations header --header adds.
inline constexpr const char* header_name = "dsp_init_tables.h";

// The description of layout l.
constexpr const layout_description& described(layout l) { return layouts[static_cast<int>(l)]; }

// Table t's include file in layout l, and its dump.
constexpr const char* include_name(int t, layout l = layout::int_arrays) { return described(l).include_files[t]; }
constexpr const char* dump_name(int t) { return dump_names[t]; }

// Every name a run may write, in the order of a run's final moves: each
// table's include file and dump, table after table, then the header, then
// the compact layout's include files, which a run writes in place of the
// first four; null after.
inline constexpr const char* output_names[3 * table_count + 2] = {
    layouts[0].include_files[0], dump_names[0], layouts[0].include_files[1], dump_names[1],
    layouts[0].include_files[2], dump_names[2], layouts[0].include_files[3], dump_names[3],
    header_name,                 layouts[1].include_files[0], layouts[1].include_files[1],
    layouts[1].include_files[2], layouts[1].include_files[3], nullptr,
};

// The names agree with their parts: each include file its layout's prefix,
// its table's stem and "0.inc"; each array "init_", the stem and one suffix
// per layout; each dump the stem and "0.dmp".
constexpr bool name_begins(const char* s, const char* start, const char** rest)
{
    for (; *start != '\0'; ++s, ++start)
        if (*s != *start)
            return false;
    *rest = s;
    return true;
}
constexpr bool same_name(const char* a, const char* b)
{
    const char* rest = nullptr;
    return name_begins(a, b, &rest) && *rest == '\0';
}
constexpr bool names_agree_with_their_parts()
{
    for (const layout_description& d : layouts) {
        const char* suffix = nullptr;
        if (!name_begins(d.arrays[0], "init_", &suffix) || !name_begins(suffix, table_stems[0], &suffix))
            return false;
        for (int t = 0; t < table_count; ++t) {
            const char* rest = nullptr;
            if (!name_begins(d.include_files[t], d.include_prefix, &rest) || !name_begins(rest, table_stems[t], &rest) ||
                !same_name(rest, "0.inc"))
                return false;
            if (!name_begins(d.arrays[t], "init_", &rest) || !name_begins(rest, table_stems[t], &rest) ||
                !same_name(rest, suffix))
                return false;
            if (!name_begins(dump_names[t], table_stems[t], &rest) || !same_name(rest, "0.dmp"))
                return false;
        }
    }
    return true;
}
static_assert(names_agree_with_their_parts());

#endif
