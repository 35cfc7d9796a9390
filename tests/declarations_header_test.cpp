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

TEST_F(DeclarationsHeader, RefusesRowStartsPastAnUnsignedShort)
{
    // The second array is too long for row starts of 16 bits.
    declared_array arrays[2] = {{"init_a", "int", 100, {}}, {"init_b", "int", 70000, {}}};
    for (int r = 0; r < computed_rows; ++r) {
        arrays[0].row_starts[r] = r;
        arrays[1].row_starts[r] = r * 2400;
    }
    ASSERT_TRUE(set_output_directory(nullptr, false));
    ::testing::internal::CaptureStderr();
    const bool written = write_declarations_header("h.h", arrays, 2);
    if (!written)
        discard_outputs();
    else
        commit_outputs();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(written);
    EXPECT_FALSE(fs::exists("h.h")) << read_file("h.h");
    EXPECT_NE(err.find("init_b"), std::string::npos) << err;
    close_output_directory();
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
