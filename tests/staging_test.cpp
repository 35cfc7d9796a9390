// SPDX-License-Identifier: MIT
// The staged outputs on their own: temporaries, several open at once, the
// commit, failures, the check mode, and the run's own file names and
// their sweep.
#include <algorithm>
#include <string>
#include <vector>

#include "output/own_files.h"
#include "output/outputs.h"
#include "output/report.h"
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
        // More bytes than an output holds while it is compared (a dump
        // written row by row, as on a big-endian host).
        {"same, longer than can be held", big + big + big, {big + big, big}},
        {"differs at its end, longer than can be held", big + big + "a", {big + big, "b"}},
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
        EXPECT_EQ(count_entries("."), same ? 2 : 3) << c.what; // and the temporary, if needed
        ASSERT_TRUE(commit_outputs()) << c.what;
        EXPECT_EQ(read_file("out"), c.parts[0] + c.parts[1]) << c.what;
        EXPECT_EQ(fs::equivalent("out", "old"), same) << c.what;
        EXPECT_EQ(count_entries("."), 2) << c.what;
        fs::remove("old");
    }
}

// The temporary of a file that differs holds the run's own bytes only,
// whatever another program writes into the file compared meanwhile: here
// it changes a byte already compared, in place.  The writer's buffer is
// its own again once a write returns.
TEST_F(Staging, AnotherProgramsBytesNeverReachATemporary)
{
    std::ofstream("out", std::ios::binary) << "0123456789";
    const int output = begin_output("out");
    std::string buffer = "01234";
    ASSERT_TRUE(write_output(output, buffer.data(), buffer.size()));
    buffer = "#####";
    {
        std::fstream in_place("out", std::ios::binary | std::ios::in | std::ios::out);
        in_place << 'Z';
    }
    ASSERT_TRUE(write_output(output, "5678X", 5));
    ASSERT_TRUE(end_output(output));
    ASSERT_TRUE(commit_outputs());
    EXPECT_EQ(read_file("out"), "012345678X");
}

// Written in pieces, as a dump is: a first difference in any piece, the
// first, a middle one or the last, at any offset in it, gives exactly the
// pieces' bytes.
TEST_F(Staging, AFirstDifferenceInAnyPieceGivesThePiecesBytes)
{
    std::string texts[5];
    byte_piece pieces[5];
    std::string all;
    for (int k = 0; k < 5; ++k) {
        texts[k] = std::string(static_cast<std::size_t>(3000 + 1000 * k), static_cast<char>('a' + k));
        pieces[k] = {texts[k].data(), texts[k].size()};
        all += texts[k];
    }
    for (const std::size_t at : {std::size_t{0}, std::size_t{2999}, std::size_t{5000}, std::size_t{9000},
                                 all.size() - 1}) {
        std::string old = all;
        old[at] = '#';
        std::ofstream("out", std::ios::binary) << old;
        const int output = begin_output("out");
        ASSERT_TRUE(write_output(output, "", 0));
        ASSERT_TRUE(write_output_pieces(output, pieces, 5));
        ASSERT_TRUE(end_output(output));
        ASSERT_TRUE(commit_outputs());
        EXPECT_EQ(read_file("out"), all) << at;
        EXPECT_EQ(count_entries("."), 1) << at;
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
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(end_output(outputs[k])); // a finding stops nothing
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

// The bytes with a carriage return before each line feed, as git checks
// text out with core.autocrlf=true.
std::string with_crlf(const std::string& text)
{
    std::string crlf;
    for (const char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

// A file that holds the bytes with CR LF line ends differs only in them,
// and the check says so; any other difference besides makes it differ
// plainly.  Each case written in parts, each part a write, and again all
// the parts as the pieces of one write (as a dump is written); line feeds
// at their edges, first differences in any of them, and more bytes than a
// read takes.
TEST_F(Staging, CheckSaysWhenAFileDiffersOnlyInItsLineEnds)
{
    std::string lines;
    for (int k = 0; k < 1500; ++k)
        lines += std::string(static_cast<std::size_t>(k % 97), 'v') + "\n";
    const std::string far(70000, 'x'); // the first line feed past the first read
    const std::string only = "out differs only in its line ends (CR LF in place of LF)\n";
    const std::string differs = "out differs\n";
    const struct {
        const char* what;
        std::string file;
        std::vector<std::string> parts;
        std::string says; // after "dsp_init_tables: ", or "" for current
    } cases[] = {
        {"current", "ab\ncd\n", {"ab\n", "cd\n"}, ""},
        {"every line", with_crlf("ab\ncd\n"), {"ab\n", "cd\n"}, only},
        {"a line feed first", with_crlf("\nab\n"), {"\nab", "\n"}, only},
        {"line feeds at parts' edges", with_crlf("a\n\nb\n"), {"a\n", "\nb", "\n"}, only},
        {"the first line feed in a later part", with_crlf("abc\nd"), {"ab", "c", "\nd"}, only},
        {"many lines, across reads", with_crlf(lines), {lines.substr(0, 5000), lines.substr(5000)}, only},
        {"the first line feed far in", with_crlf(far + "\n" + lines), {far, "\n" + lines}, only},
        {"one line left as it was", with_crlf("ab\n") + "cd\n", {"ab\ncd\n"}, differs},
        {"the last line left as it was, across reads", with_crlf(lines.substr(0, 9000)) + "\n",
         {lines.substr(0, 9000), "\n"}, differs},
        {"a byte changed besides", with_crlf("ab\ncX\n"), {"ab\n", "cd\n"}, differs},
        {"a byte changed far in", with_crlf(lines + "X"), {lines, "Y"}, differs},
        {"a line more", with_crlf("ab\ncd\n\n"), {"ab\n", "cd\n"}, differs},
        {"the last line feed missing", with_crlf("ab\ncd"), {"ab\n", "cd\n"}, differs},
        {"a carriage return without its line feed", "ab\r", {"ab\n"}, differs},
        {"two carriage returns", "ab\r\r\n", {"ab\n"}, differs},
        {"a carriage return after the line feed", "ab\n\r", {"ab\n"}, differs},
        {"no line feed", "abX", {"ab", "c"}, differs},
        // The first write differs, every later one compares equal.
        {"only the first part differs", "Xbcd", {"ab", "cd"}, differs},
        {"only the first part differs, lines after it", "Xb\ncd\n", {"ab\n", "cd\n"}, differs},
    };
    for (const auto& c : cases)
        for (const bool one_write : {false, true}) {
            std::ofstream("out", std::ios::binary) << c.file;
            ASSERT_TRUE(set_output_directory(nullptr, true));
            const int output = begin_output("out");
            ASSERT_GE(output, 0) << c.what;
            std::vector<byte_piece> pieces;
            for (const std::string& part : c.parts)
                pieces.push_back({part.data(), part.size()});
            if (one_write) {
                ASSERT_TRUE(write_output_pieces(output, pieces.data(), static_cast<int>(pieces.size()))) << c.what;
            } else {
                for (const std::string& part : c.parts)
                    ASSERT_TRUE(write_output(output, part.data(), part.size())) << c.what;
            }
            ASSERT_TRUE(end_output(output)) << c.what;
            ::testing::internal::CaptureStderr();
            EXPECT_EQ(commit_outputs(), c.says.empty()) << c.what;
            const std::string report = ::testing::internal::GetCapturedStderr();
            close_output_directory();
            EXPECT_EQ(report, c.says.empty() ? "" : "dsp_init_tables: " + c.says) << c.what << (one_write ? ", one write" : "");
            EXPECT_EQ(read_file("out"), c.file) << c.what;
        }
}

// A file is named after the output directory as the user gave it, with
// one separator between them: none added after a '/' or a '\\' (a Windows
// folder) that ends it.
TEST(Report, NamesAFileAfterItsDirectoryWithOneSeparator)
{
    const struct {
        const char* directory;
        const char* said;
    } cases[] = {
        {nullptr, "a"},          {"", "a"},
        {"out", "out/a"},        {"out/", "out/a"},
        {"/", "/a"},             {"out\\", "out\\a"},
        {"C:\\", "C:\\a"},       {"C:\\x\\out", "C:\\x\\out/a"},
    };
    for (const auto& c : cases) {
        report_begin();
        report_directory(c.directory);
        report_finding("a", "differs");
        ::testing::internal::CaptureStderr();
        print_report();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string("dsp_init_tables: ") + c.said + " differs\n")
            << (c.directory ? c.directory : "(none)");
    }
    report_directory(nullptr);
}

} // namespace

namespace {

// The run's own files bear its name, hidden, in exactly one form; nothing
// a user would name a copy is ever taken for one.
TEST(OwnFiles, NamesOfTemporariesAndBackupsOnly)
{
    const struct {
        const char* name;
        bool own;
        own_kind kind;
    } cases[] = {
        {".tpb0.dmp.dsp_init_tables-0.tmp", true, own_kind::temporary},
        {".tpb0.dmp.dsp_init_tables-999.old", true, own_kind::backup},
        {".tpb0.dmp.dsp_init_tables-7.link", true, own_kind::linked_backup},
        {".tpb0.dmp.dsp_init_tables-7.lnk", false, {}},
        {".tpb0.dmp.dsp_init_tables-1000.old", false, {}}, // more attempts than a run makes
        {".tpb0.dmp.dsp_init_tables-01.tmp", false, {}},
        {".tpb0.dmp.dsp_init_tables-.tmp", false, {}},
        {".tpb0.dmp.dsp_init_tables-0.tmpx", false, {}},
        {".tpb0.dmp.dsp_init_tables-0.tmp.old", false, {}},
        {".tpb0.dmpX.dsp_init_tables-0.tmp", false, {}},
        {"tpb0.dmp.dsp_init_tables-0.tmp", false, {}},
        {"..tpb0.dmp.dsp_init_tables-0.tmp", false, {}},
        {".tpb0.dmp.dsp_init_tablesX0.tmp", false, {}},
        {"tpb0.dmp.2024-05.old", false, {}},
        {"tpb0.dmp.123-0.tmp", false, {}},
        {"tpb0.dmpX1-0.tmp", false, {}},
        {"tpb0.dmp", false, {}},
    };
    for (const auto& c : cases) {
        own_kind kind = own_kind::temporary == c.kind ? own_kind::backup : own_kind::temporary;
        EXPECT_EQ(is_own_file(c.name, "tpb0.dmp", &kind), c.own) << c.name;
        if (c.own) {
            EXPECT_EQ(kind, c.kind) << c.name;
        }
    }
    char name[max_own_name];
    own_file_name(name, "tpb0.dmp", own_kind::backup, 37);
    EXPECT_STREQ(name, ".tpb0.dmp.dsp_init_tables-37.old");
    // The longest output name a run takes, at the last number it tries:
    // whole, and known again.
    const std::string longest(max_name - 1, 'n');
    own_file_name(name, longest.c_str(), own_kind::linked_backup, 999);
    EXPECT_EQ(std::string(name), "." + longest + ".dsp_init_tables-999.link");
    own_kind kind = own_kind::backup;
    EXPECT_TRUE(is_own_file(name, longest.c_str(), &kind));
    EXPECT_EQ(kind, own_kind::linked_backup);
}

using Sweep = InTempDir;

// A writing run sweeps dead runs' temporaries; a backup renamed aside goes
// back where its name holds nothing and its temporary is still there (never
// moved over), and is removed where the name holds a file, or where none is
// left of its temporary (moved over, and removed since); a linked backup is
// removed; the user's files, however alike, stay.  A check sweeps nothing.
TEST_F(Sweep, RemovesOnlyTheRunsOwnFiles)
{
    const char* const outputs[] = {"a", "b", "c", "d", nullptr};
    const char* const kept[] = {"a.2024-05.old", "a.20240501-1.tmp", "b.123-0.tmp", ".a.dsp_init_tables-01.tmp",
                                ".x.dsp_init_tables-0.tmp", "Xa.dsp_init_tables-0.tmp", "a"};
    for (const char* name : kept)
        std::ofstream(name) << "user's " << name;
    std::ofstream(".a.dsp_init_tables-0.tmp") << "dead";
    std::ofstream(".a.dsp_init_tables-3.old") << "old a";   // a is there: removed
    std::ofstream(".b.dsp_init_tables-0.old") << "old b";   // b is not, nor moved over: given back
    std::ofstream(".b.dsp_init_tables-0.tmp") << "new b";
    std::ofstream(".c.dsp_init_tables-12.tmp") << "dead";
    std::ofstream(".c.dsp_init_tables-1.link") << "old c"; // only linked: c was removed since
    std::ofstream(".d.dsp_init_tables-0.old") << "old d";   // d was moved over, and removed since
    for (const bool check : {true, false}) {
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(set_output_directory(nullptr, check, outputs));
        discard_outputs();
        close_output_directory();
        // A check names each leftover instead: one line each.
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), check ? 7 : 0) << said;
        EXPECT_EQ(count_entries("."), check ? 14 : 8) << check;
    }
    for (const char* name : kept)
        EXPECT_EQ(read_file(name), std::string("user's ") + name) << name;
    EXPECT_EQ(read_file("b"), "old b");
    EXPECT_FALSE(fs::exists("c"));
    EXPECT_FALSE(fs::exists("d"));
}

// The last guard of a failing run: silent where a failure or a finding
// was said, whether from the report or where it happened; else it names
// the step that failed and the directory.
TEST(LastGuard, NamesAFailureOnlyWhereNoneWasSaid)
{
    const std::string unknown = "dsp_init_tables: writing the files in out failed: reason unknown\n";
    struct said_case {
        void (*say)();
        std::string said;
    };
    const said_case cases[] = {
        {[] {}, ""},
        {[] { print_report(); }, ""},
        {[] { report_failure("cannot write", "a", "No space left on device"), print_report(); },
         "dsp_init_tables: cannot write a: No space left on device\n"},
        {[] { report_finding("a", "differs"), print_report(); }, "dsp_init_tables: a differs\n"},
        {[] { say_failure("cannot use the output directory %s: %s", "out", "gone"); },
         "dsp_init_tables: cannot use the output directory out: gone\n"},
    };
    for (const said_case& c : cases) {
        report_begin();
        ::testing::internal::CaptureStderr();
        c.say();
        say_unsaid_failure("writing the files", "out");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.said.empty() ? unknown : c.said);
    }
}

} // namespace
