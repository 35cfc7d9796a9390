// SPDX-License-Identifier: MIT
// The declarations header's refusal of arrays it cannot describe: nothing
// is committed, and the reason is given.
#include <string>

#include <gtest/gtest.h>

#include "output/declarations_header.h"
#include "output/outputs.h"
#include "temp_dir.h"

namespace {

using DeclarationsHeader = InTempDir;

// Each row start is an unsigned short: an array of 65,535 elements is
// described, one of 65,536 refused, nothing committed and its name given.
TEST_F(DeclarationsHeader, DescribesArraysUpToWhatAnUnsignedShortIndexes)
{
    struct {
        int elements;
        bool written;
    } cases[] = {{65535, true}, {65536, false}, {70000, false}};
    for (const auto& c : cases) {
        // The second array's rows: none listed but the last row's 8192
        // columns, so that its last row starts past every other's.
        declared_array arrays[2] = {{"init_a", "int", 100, {}}, {"init_b", "int", c.elements, {}}};
        for (declared_array& a : arrays)
            for (stretch& s : a.rows)
                s = {table_columns - 1, 0};
        arrays[1].rows[computed_rows - 1] = {0, table_columns - 1};
        ASSERT_TRUE(set_output_directory(nullptr, false));
        ::testing::internal::CaptureStderr();
        const bool written = write_declarations_header("h.h", arrays, 2);
        const bool committed = written && commit_outputs();
        if (!written)
            discard_outputs();
        const std::string err = ::testing::internal::GetCapturedStderr();
        close_output_directory();
        EXPECT_EQ(written, c.written) << c.elements;
        EXPECT_EQ(committed, c.written) << c.elements;
        EXPECT_EQ(fs::exists("h.h"), c.written) << c.elements;
        EXPECT_EQ(err.find("init_b") != std::string::npos, !c.written) << c.elements << ": " << err;
        if (c.written) {
            EXPECT_NE(read_file("h.h").find("#define INIT_B_COUNT 65535\n"), std::string::npos);
        }
        fs::remove("h.h");
    }
}

TEST_F(DeclarationsHeader, NamesTheGeneratorAndTakesAttributes)
{
    declared_array arrays[1] = {{"init_a", "int", 100, {}}};
    ASSERT_TRUE(set_output_directory(nullptr, false));
    ASSERT_TRUE(write_declarations_header("h.h", arrays, 1));
    ASSERT_TRUE(commit_outputs());
    close_output_directory();
    const std::string text = read_file("h.h");
    EXPECT_NE(text.find("#define DSP_INIT_TABLES_GENERATOR_VERSION \"" DSP_INIT_TABLES_VERSION "\"\n"),
              std::string::npos);
    EXPECT_NE(text.find("extern const int init_a[INIT_A_COUNT] DSP_INIT_TABLES_ATTRIBUTES;\n"),
              std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 8), "\n#endif\n");
}

} // namespace
