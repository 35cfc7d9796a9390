// SPDX-License-Identifier: MIT
// The staged outputs on their own: temporaries, several open at once, the
// commit, failures, the check mode, and the names of leftovers.
#include <string>

#include "output/leftovers.h"
#include "output/outputs.h"
#include "temp_dir.h"

namespace {

using Staging = InTempDir;

// Writes text to a new output and ends it.
void stage(const char* name, const std::string& text)
{
    const int output = begin_output(name);
    ASSERT_GE(output, 0);
    ASSERT_TRUE(write_output(output, text.data(), text.size()));
    ASSERT_TRUE(end_output(output));
}

TEST_F(Staging, NothingAppearsBeforeCommitAndDiscardLeavesNothing)
{
    stage("y0.dmp", "bytes");
    EXPECT_FALSE(fs::exists("y0.dmp"));
    EXPECT_EQ(count_entries("."), 1); // the temporary
    discard_outputs();
    EXPECT_TRUE(fs::is_empty("."));
}

// Outputs open at the same time take their writes in turn; each file gets
// its own bytes in order.
TEST_F(Staging, OutputsOpenAtOnceKeepTheirOwnBytes)
{
    const int a = begin_output("a"), b = begin_output("b");
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    const std::string big(40000, 'x');
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(write_output(a, "a", 1));
        ASSERT_TRUE(write_output(b, big.data(), big.size()));
        ASSERT_TRUE(write_output(b, "b", 1));
    }
    ASSERT_TRUE(end_output(b));
    ASSERT_TRUE(end_output(a));
    ASSERT_TRUE(commit_outputs());
    EXPECT_EQ(read_file("a"), "aaa");
    EXPECT_EQ(read_file("b"), big + "b" + big + "b" + big + "b");
    EXPECT_EQ(count_entries("."), 2);
}

TEST_F(Staging, ADirectoryAtTheNameIsReportedAndLeavesNothing)
{
    fs::create_directory("t.inc");
    stage("t.inc", "text");
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(commit_outputs());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "dsp_init_tables: cannot replace t.inc: Is a directory\n");
    EXPECT_EQ(count_entries("."), 1);
}

// A name holding a file makes the output compare its bytes with that file
// and make a temporary only at the first byte that differs, beginning with
// the bytes before it; the file is replaced, or left alone when it holds
// exactly the bytes (no temporary was ever made).
TEST_F(Staging, ATemporaryIsMadeOnlyFromTheFirstDifferenceOn)
{
    const std::string big(100000, 'x'); // more than one read's worth
    const struct {
        const char* what;
        std::string old_text;
        std::string parts[2];
    } cases[] = {
        {"same", "0123456789", {"01234", "56789"}},
        {"differs in the second part", "0123456789", {"01234", "5678X"}},
        {"differs in the first part", "0123456789", {"X1234", "56789"}},
        {"longer", "01234567890", {"01234", "56789"}},
        {"shorter", "01234", {"01234", "56789"}},
        {"empty", "", {"01234", "56789"}},
        {"differs after a long stretch", big + "a" + big, {big + "a" + big, "b"}},
        {"differs only at its end", big + "a", {big, "b"}},
    };
    for (const auto& c : cases) {
        std::ofstream("out", std::ios::binary) << c.old_text;
        fs::create_hard_link("out", "old"); // to know the old file again
        const int output = begin_output("out");
        ASSERT_GE(output, 0) << c.what;
        for (const std::string& part : c.parts)
            ASSERT_TRUE(write_output(output, part.data(), part.size())) << c.what;
        ASSERT_TRUE(end_output(output)) << c.what;
        const bool same = c.old_text == c.parts[0] + c.parts[1];
        EXPECT_EQ(count_entries("."), same ? 2 : 3) << c.what; // and the temporary
        ASSERT_TRUE(commit_outputs()) << c.what;
        EXPECT_EQ(read_file("out"), c.parts[0] + c.parts[1]) << c.what;
        EXPECT_EQ(fs::equivalent("out", "old"), same) << c.what;
        EXPECT_EQ(count_entries("."), 2) << c.what;
        fs::remove("old");
    }
}

// Checking compares several files at once and names each one that is
// missing or differs, in any byte or in length; nothing is written.
TEST_F(Staging, CheckNamesEveryFileThatDiffers)
{
    std::ofstream("same", std::ios::binary) << "0123456789";
    std::ofstream("other", std::ios::binary) << "0123456789";
    std::ofstream("longer", std::ios::binary) << "01234567890";
    ASSERT_TRUE(set_output_directory(nullptr, true));
    const char* names[] = {"same", "other", "missing", "longer"};
    int outputs[4];
    for (int k = 0; k < 4; ++k)
        outputs[k] = begin_output(names[k]);
    for (int half = 0; half < 2; ++half)
        for (int k = 0; k < 4; ++k) {
            const char* text = k == 1 && half == 1 ? "5678X" : half == 0 ? "01234" : "56789";
            EXPECT_TRUE(write_output(outputs[k], text, 5));
        }
    bool all_same = true;
    for (int k = 0; k < 4; ++k)
        all_same = end_output(outputs[k]) && all_same;
    EXPECT_FALSE(all_same);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(commit_outputs());
    const std::string report = ::testing::internal::GetCapturedStderr();
    close_output_directory();
    EXPECT_EQ(report, "dsp_init_tables: other differs\n"
                      "dsp_init_tables: missing is missing\n"
                      "dsp_init_tables: longer differs\n");
    EXPECT_EQ(count_entries("."), 3);
    discard_outputs();
}

} // namespace

namespace {

// Only a run's own temporaries and backups of an output are leftovers.
TEST(Leftovers, NamesOfTemporariesAndBackupsOnly)
{
    const struct {
        const char* name;
        bool leftover;
        long pid;
    } cases[] = {
        {"tpb0.dmp.123-0.tmp", true, 123},
        {"tpb0.dmp.4000000-12.old", true, 4000000},
        {"tpb0.dmp.123-0.tmpx", false, 0},
        {"tpb0.dmp.123-0.tmp.old", false, 0},
        {"tpb0.dmp.-0.tmp", false, 0},
        {"tpb0.dmp.123-.tmp", false, 0},
        {"tpb0.dmp.12345678901-0.tmp", false, 0}, // more digits than a process id has
        {"tpb0.dmp.123_0.tmp", false, 0},
        {"xtpb0.dmp.123-0.tmp", false, 0},
        {"tpb0.dmp", false, 0},
        {"tpb0.dmpx.123-0.tmp", false, 0},
    };
    for (const auto& c : cases) {
        long pid = 0;
        EXPECT_EQ(is_leftover_of(c.name, "tpb0.dmp", &pid), c.leftover) << c.name;
        if (c.leftover) {
            EXPECT_EQ(pid, c.pid) << c.name;
        }
    }
}

} // namespace
