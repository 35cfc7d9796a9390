// SPDX-License-Identifier: MIT
// The whole run, row by row, against the plain forms over whole tables.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "output/sparse_include.h"
#include "output/outputs.h"
#include "reference.h"
#include "run.h"
#include "tables/tables.h"
#include "temp_dir.h"

namespace {

// Line r + 2 of an include file: the line of row r.
std::string row_line(const std::string& text, int r)
{
    std::size_t pos = 0;
    for (int k = 0; k < r + 2; ++k)
        pos = text.find('\n', pos) + 1;
    return text.substr(pos, text.find('\n', pos) - pos);
}

class WriteTables : public InTempDir {
protected:
    static table tpb, tpbp, tpmb, tpmbp; // the plain forms, unsaturated
    static void SetUpTestSuite()
    {
        reference_generate(scale_tpb, tpb, tpbp);
        reference_generate(scale_tpmb, tpmb, tpmbp);
    }
};
table WriteTables::tpb, WriteTables::tpbp, WriteTables::tpmb, WriteTables::tpmbp;

// Each include file lists the stretches of the values as evaluated and
// prints them saturated; each dump holds the same values, overflow
// saturated, and zero rows 29 to 32.
TEST_F(WriteTables, EveryFileEqualsThePlainForm)
{
    declared_array arrays[table_count];
    ASSERT_TRUE(write_tables(arrays));
    ASSERT_TRUE(commit_outputs());
    struct {
        const char* include;
        const char* dump;
        const char* array;
        const table& t;
        include_kind kind;
        std::size_t size;
        int elements;
        const char* row0;
        const char* row28;
    } cases[] = {
        {"dsp_init_tpb0.inc", "tpb0.dmp", "init_tpb", tpb, include_kind::mantissa, 78301, 7142,
         "4007,4189, ", "4040,4150, "},
        {"dsp_init_tpbp0.inc", "tpbp0.dmp", "init_tpbp", tpbp, include_kind::exponent, 13206, 5257,
         "4056,4189, ", "4070,4150, "},
        {"dsp_init_tpmb0.inc", "tpmb0.dmp", "init_tpmb", tpmb, include_kind::mantissa, 78236, 7136,
         "4003,4185, ", "4038,4147, "},
        {"dsp_init_tpmbp0.inc", "tpmbp0.dmp", "init_tpmbp", tpmbp, include_kind::exponent, 13221, 5262,
         "4051,4185, ", "4067,4147, "},
    };
    for (int t = 0; t < table_count; ++t) {
        const auto& c = cases[t];
        EXPECT_STREQ(described(layout::int_arrays).arrays[t], c.array);
        EXPECT_EQ(arrays[t].elements, c.elements) << c.array;
        EXPECT_STREQ(arrays[t].name, c.array);
        const std::string text = read_file(c.include);
        EXPECT_EQ(text.size(), c.size) << c.include;
        EXPECT_EQ(row_line(text, 0).substr(0, 11), c.row0) << c.include;
        EXPECT_EQ(row_line(text, 28).substr(0, 11), c.row28) << c.include;
        EXPECT_EQ(text, reference_include(c.array, c.t, c.kind)) << c.include;
        EXPECT_TRUE(read_file(c.dump) == reference_dump(c.t, c.kind == include_kind::mantissa)) << c.dump;
    }
    // The overflowed mantissas lie past every stretch, and are saturated in the dumps.
    EXPECT_EQ(read_file("dsp_init_tpb0.inc").find("0x7FFFFFFF"), std::string::npos);
    EXPECT_EQ(tpb[0][8191], overflow_marker);
    EXPECT_EQ(read_file("tpb0.dmp").substr(8191 * 4, 4), "\xFF\xFF\xFF\x7F");
    const std::string tpb_row0 = row_line(read_file("dsp_init_tpb0.inc"), 0);
    EXPECT_EQ(tpb_row0.substr(11, 11), "0x00000001,");
    EXPECT_EQ(tpb_row0.substr(tpb_row0.size() - 11), "0x719EB2AE,");
    EXPECT_EQ(tpb_row0.size(), 11 + 183 * 11u);
    EXPECT_EQ(row_line(read_file("dsp_init_tpbp0.inc"), 0).substr(11, 12), "31,31,31,30,");
    EXPECT_EQ(count_entries("."), 8);
}


// The text's lines.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The numbers of text from "<from>" on, up to the next "};" or the end.
std::vector<long> numbers_after(const std::string& text, const std::string& from)
{
    std::vector<long> numbers;
    const std::size_t begin = text.find(from);
    if (begin == std::string::npos)
        return numbers;
    const std::size_t end = std::min(text.find("};", begin), text.size());
    const char* c = text.c_str() + begin + from.size();
    while (c < text.c_str() + end) {
        char* after;
        const long v = std::strtol(c, &after, 0);
        if (after == c)
            ++c;
        else
            numbers.push_back(v), c = after;
    }
    return numbers;
}

// Where each row starts, as the files hold them: the header's row starts
// (int layout) and the compact rows' offsets against the elements of the
// include files' lines, counted in their text, and the header's counts
// against the elements of the whole array.
TEST_F(WriteTables, RowStartsAreWhereTheFilesHoldTheRows)
{
    for (layout l : {layout::int_arrays, layout::compact}) {
        declared_array arrays[table_count];
        ASSERT_TRUE(write_tables(arrays, l, false));
        ASSERT_TRUE(write_declarations_header(header_name, arrays, table_count, l));
        ASSERT_TRUE(commit_outputs());
        const std::string header = read_file(header_name);
        for (int t = 0; t < table_count; ++t) {
            const std::string name = arrays[t].name;
            const std::vector<std::string> lines = lines_of(read_file(include_name(t, l)));
            // The rows' lines follow the array's opening.
            const auto opening = std::find_if(lines.begin(), lines.end(),
                                              [&](const std::string& x) { return x.find(name + "[] = {") != x.npos; });
            ASSERT_LT(opening + computed_rows, lines.end()) << name;
            std::vector<long> starts; // where each line's elements start, counted in the text
            long elements = 0;
            for (int r = 0; r < computed_rows; ++r) {
                starts.push_back(elements);
                const std::string& line = opening[1 + r];
                elements += std::count(line.begin(), line.end(), ',');
            }
            std::string count = name + "_COUNT ";
            std::transform(count.begin(), count.end(), count.begin(), ::toupper);
            EXPECT_EQ(numbers_after(header, "#define " + count).at(0), elements) << name;
            if (l == layout::int_arrays) {
                EXPECT_EQ(numbers_after(header, name + "_row_starts[DSP_INIT_TABLES_ROWS] DSP_INIT_TABLES_UNUSED = {"),
                          starts) << name;
                continue;
            }
            // {lo, hi, offset, 0}: the row's values start at offset + lo.
            const std::vector<long> rows = numbers_after(read_file(include_name(t, l)), name + "_rows[29][4] = {");
            ASSERT_EQ(rows.size(), 4u * computed_rows) << name;
            for (std::size_t r = 0; r < computed_rows; ++r)
                EXPECT_EQ(rows[4 * r + 2] + rows[4 * r], starts[r]) << name << " row " << r;
        }
    }
}

} // namespace
