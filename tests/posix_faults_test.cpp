// SPDX-License-Identifier: MIT
// Every system call of the POSIX file system made to fail, or to race with
// another run, through the table of calls: the staged set must report the
// failure and leave each name all old or all new, with nothing of its own
// left behind.  And the wait for another run's lock, on a clock the table
// gives the test.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <unistd.h>

#include "fault_plan.h"
#include "four_outputs.h"
#include "output/file_system.h"
#include "output/posix/system_calls.h"

namespace {

// The name of the file open at fd.
std::string name_of(int fd)
{
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return "";
    target[n] = '\0';
    const char* slash = std::strrchr(target, '/');
    return slash ? slash + 1 : target;
}

// Whether this call of call on name is to fail; sets errno.
bool hit(const char* call, const std::string& name)
{
    long error = 0;
    if (!planned_fault(call, name, &error))
        return false;
    errno = static_cast<int>(error);
    return true;
}

const posix_system_calls real = posix_system_calls_default();

int faulty_open_at(int d, const char* name, int flags, mode_t mode)
{
    return hit("open_at", name) ? -1 : real.open_at(d, name, flags, mode);
}
int faulty_close(int fd)
{
    if (hit("close", name_of(fd))) {
        real.close(fd); // the descriptor is gone all the same, as on Linux
        errno = EIO;
        return -1;
    }
    return real.close(fd);
}
ssize_t faulty_write(int fd, const void* bytes, size_t n)
{
    return hit("write", name_of(fd)) ? -1 : real.write(fd, bytes, n);
}
ssize_t faulty_write_vector(int fd, const struct iovec* pieces, int count)
{
    return hit("write", name_of(fd)) ? -1 : real.write_vector(fd, pieces, count);
}
ssize_t faulty_read(int fd, void* bytes, size_t n)
{
    return hit("read", name_of(fd)) ? -1 : real.read(fd, bytes, n);
}
int faulty_fstat_at(int d, const char* name, struct stat* st, int flags)
{
    return hit("fstat_at", name) ? -1 : real.fstat_at(d, name, st, flags);
}
int faulty_link_at(int d1, const char* from, int d2, const char* to, int flags)
{
    return hit("link_at", from) ? -1 : real.link_at(d1, from, d2, to, flags);
}
int faulty_rename_at(int d1, const char* from, int d2, const char* to)
{
    return hit("rename_at", to) ? -1 : real.rename_at(d1, from, d2, to);
}
// A rename that never replaces is a rename too.
int faulty_rename_at_no_replace(int d1, const char* from, int d2, const char* to)
{
    return hit("rename_at", to) ? -1 : real.rename_at_no_replace(d1, from, d2, to);
}
int faulty_unlink_at(int d, const char* name, int flags)
{
    return hit("unlink_at", name) ? -1 : real.unlink_at(d, name, flags);
}
int faulty_flock(int fd, int operation)
{
    return hit("flock", name_of(fd)) ? -1 : real.flock(fd, operation);
}

// Another run that completes while this one is moving: before the move to
// "c", the other run's files replace a, b, c and d, and then that move
// fails.
int rename_while_another_run_completes(int d1, const char* from, int d2, const char* to)
{
    if (std::strcmp(to, "c") == 0) {
        for (const char* name : four_names) {
            std::ofstream("other", std::ios::binary) << "other " << name;
            fs::rename("other", name);
        }
        errno = EIO;
        return -1;
    }
    return real.rename_at(d1, from, d2, to);
}

// The move to "c" fails, and so does putting b's old file back.
int rename_fails_for_c_and_for_the_put_back_of_b(int d1, const char* from, int d2, const char* to)
{
    const bool put_back = std::strstr(from, ".dsp_init_tables-") != nullptr && std::strstr(from, ".tmp") == nullptr;
    if (std::strcmp(to, "c") == 0 || (std::strcmp(to, "b") == 0 && put_back)) {
        errno = EIO;
        return -1;
    }
    return real.rename_at(d1, from, d2, to);
}

// The move of d's temporary fails; every other rename goes through.
int rename_fails_for_the_move_to_d(int d1, const char* from, int d2, const char* to)
{
    if (std::strcmp(to, "d") == 0 && std::strstr(from, ".tmp") != nullptr) {
        errno = EIO;
        return -1;
    }
    return real.rename_at(d1, from, d2, to);
}

// What a failing run reports when another program fills the names set
// aside during its roll-back.
const std::string filled_set_aside_report =
    "dsp_init_tables: cannot replace c: Input/output error\n" + filled_during_roll_back;

// What a failing run reports when another run has replaced a and b.
constexpr char another_run_report[] =
    "dsp_init_tables: cannot replace c: Input/output error\n"
    "dsp_init_tables: cannot restore b: another program has replaced it since; left as it is\n"
    "dsp_init_tables: cannot restore a: another program has replaced it since; left as it is\n";

// One case: the faults, the set before, the commit's result and report,
// and what each of a, b, c, d holds afterwards: 'o' its old content, 'n'
// the new, 'x' the other run's, '-' nothing.
struct fault_case {
    const char* what;
    fault faults[2];
    bool old_files;
    bool committed;
    const char* report;
    const char* after;
    int others = 0;     // files besides a, b, c, d: backups kept
    int (*rename_at)(int, const char*, int, const char*) = nullptr;
    bool check = false; // compares, with the new set in place
    const char* folder = nullptr; // a folder put at this name first
};

void PrintTo(const fault_case& c, std::ostream* os) { *os << c.what; }

ino_t inode_of(const char* name)
{
    struct stat st;
    return stat(name, &st) == 0 ? st.st_ino : 0;
}

// Puts the faulty calls in the table, with rename_at for the moves if given.
void use_faulty_calls(int (*rename_at)(int, const char*, int, const char*) = nullptr)
{
    posix_calls = real;
    posix_calls.open_at = faulty_open_at;
    posix_calls.close = faulty_close;
    posix_calls.write = faulty_write;
    posix_calls.write_vector = faulty_write_vector;
    posix_calls.read = faulty_read;
    posix_calls.fstat_at = faulty_fstat_at;
    posix_calls.link_at = faulty_link_at;
    posix_calls.rename_at = rename_at ? rename_at : faulty_rename_at;
    posix_calls.rename_at_no_replace = faulty_rename_at_no_replace;
    posix_calls.unlink_at = faulty_unlink_at;
    posix_calls.flock = faulty_flock;
}

// Runs each test with the system's calls back in the table afterwards.
class FaultyCalls : public InTempDir {
protected:
    void TearDown() override
    {
        posix_calls = real;
        plan_no_faults();
        close_output_directory();
        InTempDir::TearDown();
    }
};

class CallFault : public FaultyCalls, public ::testing::WithParamInterface<fault_case> {};

TEST_P(CallFault, LeavesOldOrNew)
{
    const fault_case& c = GetParam();
    if (c.old_files)
        fill_four("old");
    if (c.check)
        fill_four("new");
    if (c.folder)
        fs::create_directory(c.folder);
    const char* const names[] = {"a", "b", "c", "d", nullptr}; // swept
    ASSERT_TRUE(set_output_directory(nullptr, c.check, names));
    planned[0] = c.faults[0];
    planned[1] = c.faults[1];
    use_faulty_calls(c.rename_at);
    ::testing::internal::CaptureStderr();
    const bool committed = stage_four();
    posix_calls = real;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.report);
    EXPECT_EQ(committed, c.committed);
    expect_four(c.after, c.others);
}

INSTANTIATE_TEST_SUITE_P(
    Posix, CallFault,
    ::testing::Values(
        fault_case{"close_fails", {{"close", "b.", EIO}}, true, false,
                   "dsp_init_tables: cannot close b: Input/output error\n", "oooo"},
        fault_case{"write_fails", {{"write", "c.", ENOSPC}}, true, false,
                   "dsp_init_tables: cannot write c: No space left on device\n", "oooo"},
        fault_case{"create_fails", {{"open_at", "d.", EACCES}}, true, false,
                   "dsp_init_tables: cannot create d: Permission denied\n", "oooo"},
        // any error but "no such file" stops the run before the first move
        fault_case{"look_fails_before_a_failing_move",
                   {{"fstat_at", "c", EIO}, {"rename_at", "d", EIO}}, true, false,
                   "dsp_init_tables: cannot look at c: Input/output error\n", "oooo"},
        fault_case{"look_fails_in_an_empty_folder", {{"fstat_at", "b", EACCES}}, false,
                   false, "dsp_init_tables: cannot look at b: Permission denied\n", "----"},
        fault_case{"move_fails", {{"rename_at", "c", EIO}}, true, false,
                   "dsp_init_tables: cannot replace c: Input/output error\n", "oooo"},
        // no hard links here: the old files are renamed aside, and renamed
        // back, the very files, when a move fails
        fault_case{"renamed_aside_then_a_failing_move", {{"link_at", "", EPERM}}, true, false,
                   "dsp_init_tables: cannot replace d: Input/output error\n", "oooo", 0,
                   rename_fails_for_the_move_to_d},
        // neither a link nor a rename: the run fails before the first move,
        // and the files already renamed aside go back
        fault_case{"neither_linked_nor_renamed",
                   {{"link_at", "", EPERM}, {"rename_at", "c.", EPERM}}, true, false,
                   "dsp_init_tables: cannot keep the old c: Operation not permitted\n", "oooo"},
        // files another program put there during the roll-back stay
        fault_case{"others_fill_names_in_roll_back", {}, false, false,
                   another_run_report,
                   "xxxx", 0, rename_while_another_run_completes},
        fault_case{"others_fill_names_in_roll_back_over_old", {}, true, false,
                   another_run_report,
                   "xxxx", 0, rename_while_another_run_completes},
        // where the files were renamed aside, those never moved over go
        // back only to a name that still holds nothing
        fault_case{"others_fill_names_set_aside", {{"link_at", "", EPERM}}, true,
                   false,
                   filled_set_aside_report.c_str(), "xxxx", 2, rename_while_another_run_completes},
        // the commit stands; the backup that stays is named
        fault_case{"backup_removal_fails", {{"unlink_at", "b.", EIO}}, true, true,
                   "dsp_init_tables: cannot remove .b.dsp_init_tables-0.link: Input/output error\n", "nnnn", 1},
        fault_case{"put_back_fails", {}, true, false,
                   "dsp_init_tables: cannot replace c: Input/output error\n"
                   "dsp_init_tables: cannot restore b: Input/output error; its old content is in "
                   ".b.dsp_init_tables-0.link\n",
                   "onoo", 1, rename_fails_for_c_and_for_the_put_back_of_b},
        fault_case{"check_cannot_open", {{"open_at", "b", EMFILE}}, false, false,
                   "dsp_init_tables: cannot read b: Too many open files\n", "nnnn", 0, nullptr, true},
        fault_case{"check_cannot_read", {{"read", "d", EIO}}, false, false,
                   "dsp_init_tables: cannot read d: Input/output error\n", "nnnn", 0, nullptr, true},
        // one read failing, the first or the one at the file's end (d holds
        // "new d", one read's worth): said as such, never taken for a
        // difference or for the end of a current file
        fault_case{"check_cannot_read_once", {{"read", "d", EIO, 1}}, false, false,
                   "dsp_init_tables: cannot read d: Input/output error\n", "nnnn", 0, nullptr, true},
        fault_case{"check_cannot_read_at_the_end", {{"read", "d", EIO, 2}}, false, false,
                   "dsp_init_tables: cannot read d: Input/output error\n", "nnnn", 0, nullptr, true},
        // a folder at b's first backup name, which no sweep removes: the
        // next name keeps b, linked or, with no hard links, renamed aside
        fault_case{"a_folder_at_the_first_backup_name", {}, true, true, "", "nnnn", 1, nullptr, false,
                   ".b.dsp_init_tables-0.link"},
        fault_case{"a_folder_at_the_first_name_set_aside", {{"link_at", "", EPERM}}, true, true, "", "nnnn", 1,
                   nullptr, false, ".b.dsp_init_tables-0.old"}),
    [](const auto& info) { return std::string(info.param.what); });

using Staging = InTempDir;

using CurrentFiles = FaultyCalls;
using PieceWrites = FaultyCalls;

// A gathering write that takes at most 777 bytes, as a system may.
ssize_t write_vector_cut_short(int fd, const struct iovec* pieces, int count)
{
    iovec taken[64];
    int n = 0;
    std::size_t room = 777;
    for (; n < count && n < 64 && room > 0; ++n) {
        taken[n] = pieces[n];
        taken[n].iov_len = std::min(taken[n].iov_len, room);
        room -= taken[n].iov_len;
    }
    return real.write_vector(fd, taken, n);
}

// Pieces of every size, empty ones among them, written by gathering
// writes that are cut short: each goes on from the byte it stopped at.
TEST_F(PieceWrites, AWriteCutShortGoesOnWhereItStopped)
{
    std::string pieces_text[40];
    byte_piece pieces[40];
    std::string expected;
    for (int k = 0; k < 40; ++k) {
        const std::size_t n = k % 7 == 0 ? 0 : static_cast<std::size_t>(k * k * 37 % 3000);
        pieces_text[k] = std::string(n, static_cast<char>('A' + k % 26));
        pieces[k] = {pieces_text[k].data(), n};
        expected += pieces_text[k];
    }
    posix_calls.write_vector = write_vector_cut_short;
    const int output = begin_output("a");
    ASSERT_GE(output, 0);
    EXPECT_TRUE(write_output_pieces(output, pieces, 40));
    EXPECT_TRUE(end_output(output));
    posix_calls = real;
    ASSERT_TRUE(commit_outputs());
    EXPECT_EQ(read_file("a"), expected);
}

// Over files that already hold the outputs' bytes, a run makes no file at
// all: with every creation failing, it still succeeds.
TEST_F(CurrentFiles, NeedNoTemporary)
{
    fill_four("new");
    planned[0] = {"open_at", "a.", EACCES}; // every temporary and backup of a
    planned[1] = {"open_at", "c.", EACCES};
    use_faulty_calls();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(stage_four());
    posix_calls = real;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    expect_four("nnnn", 0);
}

// The file compared is replaced or removed by another program before the
// commit: the run cannot leave the name as it found it, and fails, leaving
// what the other program put there.
TEST_F(CurrentFiles, ReplacedSinceComparedFailTheRun)
{
    const char* const replacements[] = {"other", "0123456789", nullptr}; // nullptr: removed
    for (const char* now : replacements) {
        std::ofstream("out", std::ios::binary) << "0123456789";
        const int output = begin_output("out");
        ASSERT_TRUE(write_output(output, "01234", 5));
        ASSERT_TRUE(write_output(output, "56789", 5));
        ASSERT_TRUE(end_output(output));
        if (now) {
            std::ofstream("another", std::ios::binary) << now;
            fs::rename("another", "out");
        } else {
            fs::remove("out");
        }
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(commit_outputs());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "dsp_init_tables: cannot commit out: another program replaced it during the run\n");
        EXPECT_EQ(read_file("out"), now ? now : "");
        EXPECT_EQ(count_entries("."), now ? 1 : 0);
    }
}

// Change time of the file at name, in nanoseconds.
long long changed_at(const char* name)
{
    struct stat st;
    return stat(name, &st) == 0 ? static_cast<long long>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec : -1;
}

// Over a set of which b and d are current, another program changes b in
// place between its comparison and the commit: the same file, cut short,
// or its bytes rewritten at the same size (again until its change time
// moves, where the clock's tick holds it: deterministic, as it moves at
// the next tick).  The commit finds it by its size or its change time,
// fails naming it, and changes nothing: the stale names keep their old
// files, d its current one, b what the other program made, and nothing
// of the run's is left.
TEST_F(CurrentFiles, ChangedInPlaceSinceComparedFailTheRun)
{
    for (const bool same_size : {false, true}) {
        fill_four("old");
        std::ofstream("b", std::ios::binary) << "new b";
        std::ofstream("d", std::ios::binary) << "new d";
        const ino_t b_inode = inode_of("b");
        bool ended = true;
        for (const char* name : four_names) {
            const int output = begin_output(name);
            const std::string text = std::string("new ") + name;
            ended = write_output(output, text.data(), text.size()) && end_output(output) && ended;
        }
        ASSERT_TRUE(ended);
        const long long compared = changed_at("b");
        if (same_size) {
            do {
                std::fstream b("b", std::ios::in | std::ios::out | std::ios::binary);
                b << "NEW B";
            } while (changed_at("b") == compared);
        } else {
            fs::resize_file("b", 0);
        }
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(commit_outputs()) << same_size;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "dsp_init_tables: cannot commit b: another program changed it during the run\n")
            << same_size;
        EXPECT_EQ(read_file("a"), "old a");
        EXPECT_EQ(read_file("b"), same_size ? "NEW B" : "");
        EXPECT_EQ(inode_of("b"), b_inode);
        EXPECT_EQ(read_file("c"), "old c");
        EXPECT_EQ(read_file("d"), "new d");
        EXPECT_EQ(count_entries("."), 4);
    }
}

// A check that cannot list the output directory (it may not, or the
// listing fails partway) says so in one line, as it cannot name what a
// killed run left there (one is there); whether the files are current
// decides its result alone.
DIR* listing_refused(int)
{
    errno = EACCES;
    return nullptr;
}
struct dirent* listing_fails(DIR*)
{
    errno = EIO;
    return nullptr;
}

TEST_F(FaultyCalls, ACheckThatCannotListSaysSo)
{
    const char* const names[] = {"a", "b", "c", "d", nullptr};
    const struct {
        bool refused; // the listing cannot be opened; else it fails at once
        const char* files;
        const char* reason;
    } cases[] = {{true, "new", "Permission denied"}, {false, "new", "Input/output error"},
                 {true, "old", "Permission denied"}};
    std::ofstream(".a.dsp_init_tables-0.tmp") << "left by a killed run";
    for (const auto& c : cases) {
        fill_four(c.files);
        const bool current = std::strcmp(c.files, "new") == 0;
        if (c.refused)
            posix_calls.open_listing = listing_refused;
        else
            posix_calls.read_listing = listing_fails;
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(set_output_directory(nullptr, true, names));
        posix_calls = real;
        EXPECT_EQ(stage_four(), current) << c.reason;
        close_output_directory();
        std::string wanted = std::string("dsp_init_tables: cannot list the output directory .: ") + c.reason +
                             "; files a killed run left there, if any, cannot be seen\n";
        for (const char* name : four_names)
            wanted += current ? "" : std::string("dsp_init_tables: ") + name + " differs\n";
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), wanted);
    }
    expect_four("oooo", 1);
}

// A read that fails once while a file is compared counts as a difference:
// the name gets the run's bytes in a file of their own, never keeps what
// could not be read, even where the bytes read after it match (a read that
// fails moves no offset); a read that fails at the end of the bytes
// compared is no end of the file.  The run writes "01234" then "56789": a
// read each, and one at the end.
TEST_F(CurrentFiles, AReadThatFailsCountsAsADifference)
{
    const struct {
        const char* file;
        int failing_read;
    } cases[] = {{"56789", 1}, {"0123456789", 3}, {"0123456789 and more", 3}};
    for (const auto& c : cases) {
        std::ofstream("out", std::ios::binary) << c.file;
        fs::create_hard_link("out", "old");
        planned[0] = {"read", "out", EIO, c.failing_read};
        use_faulty_calls();
        const int output = begin_output("out");
        ASSERT_GE(output, 0);
        EXPECT_TRUE(write_output(output, "01234", 5));
        EXPECT_TRUE(write_output(output, "56789", 5));
        EXPECT_TRUE(end_output(output));
        posix_calls = real;
        EXPECT_EQ(planned[0].seen, c.failing_read) << c.file;
        plan_no_faults();
        ASSERT_TRUE(commit_outputs()) << c.file;
        EXPECT_EQ(read_file("out"), "0123456789") << c.file;
        EXPECT_FALSE(fs::equivalent("out", "old")) << c.file;
        fs::remove("old");
        EXPECT_EQ(count_entries("."), 1) << c.file;
    }
}

// Over a current file longer than the bytes held while it is compared, a
// temporary is made before the end shows that the name holds them all;
// one that cannot be removed then goes with the set's, or is named.
TEST_F(CurrentFiles, ATemporaryMadeEarlyNeverStays)
{
    const std::string third(100000, 'x'); // three are more than are held
    const struct {
        int failing_unlink; // of the temporary; 0: every one
        const char* report;
    } cases[] = {{1, ""},
                 {0, "dsp_init_tables: cannot remove .out.dsp_init_tables-0.tmp: Input/output error\n"}};
    for (const auto& c : cases) {
        std::ofstream("out", std::ios::binary) << third << third << third;
        const ino_t inode = inode_of("out");
        planned[0] = {"unlink_at", "out.", EIO, c.failing_unlink};
        use_faulty_calls();
        const int output = begin_output("out");
        ASSERT_GE(output, 0);
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(write_output(output, third.data(), third.size()));
        EXPECT_TRUE(end_output(output));
        EXPECT_EQ(count_entries("."), 2); // the temporary stayed
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(commit_outputs());
        posix_calls = real;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.report);
        EXPECT_GE(planned[0].seen, 1);
        plan_no_faults();
        EXPECT_EQ(inode_of("out"), inode);
        EXPECT_EQ(count_entries("."), c.failing_unlink != 0 ? 1 : 2);
        fs::remove(".out.dsp_init_tables-0.tmp");
    }
}

// Renaming a backup back to its name where the system or file system has
// no RENAME_NOREPLACE: the name is looked at first, and a file there stays;
// any other failure of the no-replace rename is the put-back's.
int no_replace_error;
int rename_without_no_replace(int, const char*, int, const char*)
{
    errno = no_replace_error;
    return -1;
}

TEST_F(FaultyCalls, PutBackWithoutNoReplaceNeverReplacesAFile)
{
    struct {
        int rename_error;
        bool name_taken;
        fs_error result; // 0: put back
    } const cases[] = {
        {ENOSYS, false, 0}, {EINVAL, false, 0}, {ENOTSUP, false, 0},
        {ENOSYS, true, EEXIST}, {EINVAL, true, EEXIST},
        {EACCES, false, EACCES}, {EXDEV, false, EXDEV},
    };
    fs_error error = 0;
    ASSERT_TRUE(fs_open_directory(".", &error));
    for (const auto& c : cases) {
        const std::string what = std::strerror(c.rename_error) + std::string(c.name_taken ? ", name taken" : "");
        std::ofstream("backup", std::ios::binary) << "old";
        if (c.name_taken)
            std::ofstream("name", std::ios::binary) << "user's";
        no_replace_error = c.rename_error;
        posix_calls.rename_at_no_replace = rename_without_no_replace;
        error = 0;
        EXPECT_EQ(fs_put_back("backup", "name", &error), c.result == 0) << what;
        posix_calls = real;
        EXPECT_EQ(error, c.result) << what;
        EXPECT_EQ(read_file("name"), c.result == 0 ? "old" : c.name_taken ? "user's" : "") << what;
        EXPECT_EQ(read_file("backup"), c.result == 0 ? "" : "old") << what;
        fs::remove("name");
        fs::remove("backup");
    }
}

// Where no hard link can be made, a failed run gives each name back its
// very file, renamed aside and back: the same inode, so the same owner,
// mode and times.
TEST_F(FaultyCalls, FilesRenamedAsideComeBackThemselves)
{
    fill_four("old");
    ino_t before[4];
    for (int k = 0; k < 4; ++k)
        before[k] = fs::status(four_names[k]).type() == fs::file_type::regular ? inode_of(four_names[k]) : 0;
    planned[0] = {"link_at", "", EPERM};
    use_faulty_calls(rename_fails_for_the_move_to_d);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(stage_four());
    posix_calls = real;
    ::testing::internal::GetCapturedStderr();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(inode_of(four_names[k]), before[k]) << four_names[k];
    expect_four("oooo", 0);
}

// A lock the file system refuses fails the run before anything is looked
// at, naming the directory.
TEST_F(FaultyCalls, ALockRefusedFailsTheRun)
{
    fill_four("old");
    planned[0] = {"flock", "", ENOLCK};
    use_faulty_calls();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(set_output_directory(nullptr, false));
    posix_calls = real;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "dsp_init_tables: cannot lock the output directory .: No locks available\n");
    expect_four("oooo", 0);
}

#ifdef __linux__
// A file system that keeps the lock to one mount (FUSE) is refused, a check
// too, unless the run is told to take such a lock; nothing is looked at.
int fstat_fs_of_fuse(int fd, struct statfs* st)
{
    const int r = real.fstat_fs(fd, st);
    st->f_type = 0x65735546;
    return r;
}

TEST_F(FaultyCalls, ALockForOneMountOnlyIsRefusedUnlessAccepted)
{
    fill_four("old");
    for (const bool check : {false, true}) {
        for (const bool accepted : {false, true}) {
            posix_calls.fstat_fs = fstat_fs_of_fuse;
            ::testing::internal::CaptureStderr();
            const bool opened = set_output_directory(nullptr, check, nullptr, wait_forever, accepted);
            posix_calls = real;
            close_output_directory();
            EXPECT_EQ(opened, accepted) << check;
            EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                      accepted ? ""
                               : "dsp_init_tables: cannot lock the output directory .: its file system (FUSE) locks "
                                 "it for this mount only, so a run through another mount would not wait "
                                 "(--local-lock to run with such a lock)\n")
                << check;
        }
    }
    expect_four("oooo", 0);
}
#endif

// The wait for another run's lock, on a clock the test controls: the
// other run holds the folder's lock until let_go_at on that clock (never,
// where negative); each try without waiting is recorded at its instant,
// each pause with its length, which the clock then moves on by (at least
// 1 ms, as a real clock would, so that a loop that pauses for nothing
// still ends); a wait in the system's own lock lasts until the other lets
// go.
namespace fake_lock {
long long now = 0;
long long let_go_at = -1;
std::vector<long long> tries;
std::vector<long long> pauses;
long long blocked_at = -1; // when the run waited in the system's lock

int flock(int fd, int operation)
{
    if ((operation & LOCK_UN) == 0 && (operation & LOCK_NB) != 0) {
        tries.push_back(now);
        if (let_go_at < 0 || now < let_go_at) {
            errno = EWOULDBLOCK;
            return -1;
        }
    } else if ((operation & LOCK_UN) == 0) {
        blocked_at = now;
        if (let_go_at < 0) {
            ADD_FAILURE() << "a wait in the system for a lock never let go";
            errno = EDEADLK;
            return -1;
        }
        now = std::max(now, let_go_at);
    }
    return real.flock(fd, operation);
}
int clock_time(clockid_t, struct timespec* at)
{
    at->tv_sec = static_cast<time_t>(now / 1000);
    at->tv_nsec = static_cast<long>(now % 1000) * 1000000;
    return 0;
}
int pause(const struct timespec* length, struct timespec*)
{
    const long long ms = static_cast<long long>(length->tv_sec) * 1000 + length->tv_nsec / 1000000;
    pauses.push_back(ms);
    now += std::max(ms, 1LL);
    return 0;
}
} // namespace fake_lock

// A wait as the command line gives it (--wait, --no-wait, or none), and
// when the other run lets go, in ms from the first try (negative: never).
struct lock_wait_case {
    const char* what;
    long long wait_ms;
    long long let_go_after;
    bool locked;
    bool said;               // "waiting for another run"
    long long ended_after;   // on the fake clock
    int tries;               // without waiting, every 20 ms from the first, the last at the end
    long long blocked_after; // in the system's own lock (negative: never)
    std::vector<long long> last_pauses = {20};
};

void PrintTo(const lock_wait_case& c, std::ostream* os) { *os << c.what; }

class LockWait : public FaultyCalls, public ::testing::WithParamInterface<lock_wait_case> {};

TEST_P(LockWait, TriesEvery20MsSaysSoAfterASecondAndEndsAtItsDeadline)
{
    const lock_wait_case& c = GetParam();
    constexpr long long start = 5000000; // any instant: the wait counts from its first try
    fake_lock::now = start;
    fake_lock::let_go_at = c.let_go_after < 0 ? -1 : start + c.let_go_after;
    fake_lock::tries.clear();
    fake_lock::pauses.clear();
    fake_lock::blocked_at = -1;
    posix_calls.flock = fake_lock::flock;
    posix_calls.clock_time = fake_lock::clock_time;
    posix_calls.pause = fake_lock::pause;
    ::testing::internal::CaptureStderr();
    const bool locked = set_output_directory(nullptr, false, nullptr, c.wait_ms);
    posix_calls = real;
    EXPECT_EQ(locked, c.locked);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              std::string(c.said ? "dsp_init_tables: waiting for another run in . to finish\n" : "") +
                  (c.locked ? "" : "dsp_init_tables: cannot lock the output directory .: another run is using it\n"));
    EXPECT_EQ(fake_lock::now - start, c.ended_after);
    ASSERT_EQ(fake_lock::tries.size(), static_cast<std::size_t>(c.tries));
    for (int k = 0; k < c.tries; ++k)
        ASSERT_EQ(fake_lock::tries[static_cast<std::size_t>(k)] - start, std::min(20LL * k, c.ended_after))
            << "try " << k;
    EXPECT_EQ(fake_lock::blocked_at < 0 ? -1 : fake_lock::blocked_at - start, c.blocked_after);
    ASSERT_EQ(fake_lock::pauses.size(), static_cast<std::size_t>(c.tries - 1)) << "a pause between tries";
    const std::size_t last = c.last_pauses.size() <= fake_lock::pauses.size()
                                 ? fake_lock::pauses.size() - c.last_pauses.size()
                                 : 0;
    EXPECT_EQ(std::vector<long long>(fake_lock::pauses.begin() + static_cast<long>(last), fake_lock::pauses.end()),
              c.last_pauses);
}

INSTANTIATE_TEST_SUITE_P(
    Posix, LockWait,
    ::testing::Values(
        // --wait=3: 151 tries, 0 to 3,000 ms, said at the first after a second
        lock_wait_case{"gives_up_at_its_deadline", 3000, -1, false, true, 3000, 151, -1},
        // let go within the quiet second: nothing said
        lock_wait_case{"let_go_within_the_quiet_second", 3000, 999, true, false, 1000, 51, -1},
        lock_wait_case{"let_go_just_after_the_quiet_second", 3000, 1001, true, true, 1020, 52, -1},
        // --wait=1: over before anything is said
        lock_wait_case{"a_wait_of_a_second_says_nothing", 1000, -1, false, false, 1000, 51, -1},
        // --wait=0.03: the last pause ends at the deadline
        lock_wait_case{"the_last_pause_ends_at_the_deadline", 30, -1, false, false, 30, 3, -1, {20, 10}},
        // --no-wait: one try, no pause
        lock_wait_case{"no_wait", 0, -1, false, false, 0, 1, -1, {}},
        // no --wait: tries for the quiet second, says so, then waits in the
        // system's lock until the other lets go
        lock_wait_case{"forever_waits_in_the_system_once_said", wait_forever, 5000, true, true, 5000, 51, 1000}),
    [](const auto& info) { return std::string(info.param.what); });

// A write past the file-size limit fails at that write, names the file,
// and the run's files are removed, the other output's too.
TEST_F(Staging, AWriteThatFailsIsReportedAndNothingIsLeft)
{
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    const rlimit limit = {1000, old_limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const int a = begin_output("a.inc"), b = begin_output("b.dmp");
    const std::string text(600, 'x');
    const bool first = write_output(b, text.data(), text.size());
    const bool second = write_output(b, text.data(), text.size()); // crosses 1000 bytes
    const bool third = write_output(b, "x", 1);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_FALSE(third); // no further write once one has failed
    EXPECT_TRUE(end_output(a));
    EXPECT_FALSE(end_output(b));
    ::testing::internal::CaptureStderr();
    discard_outputs();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "dsp_init_tables: cannot write b.dmp: File too large\n");
    EXPECT_TRUE(fs::is_empty("."));
}

// --sync: the calls a run makes, as "<call> <name>", a directory's name
// being "."; and a sync that fails.
std::vector<std::string> recorded;

// The name of the file open at fd, "." for a directory.
std::string synced_name(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? "." : name_of(fd);
}
int recording_sync(int fd)
{
    const std::string name = synced_name(fd);
    recorded.push_back("sync " + name);
    return hit("sync", name) ? -1 : real.sync(fd);
}
ssize_t recording_write(int fd, const void* bytes, size_t n)
{
    recorded.push_back("write " + name_of(fd));
    return real.write(fd, bytes, n);
}
ssize_t recording_write_vector(int fd, const struct iovec* pieces, int count)
{
    recorded.push_back("write " + name_of(fd));
    return real.write_vector(fd, pieces, count);
}
int recording_rename_at(int d1, const char* from, int d2, const char* to)
{
    recorded.push_back(std::string("rename ") + from + " " + to);
    return real.rename_at(d1, from, d2, to);
}

// Where in the record, from entry from on, the first entry that is what
// (or begins with it, with prefix), or -1.
long find_in(const std::vector<std::string>& record, const std::string& what, bool prefix = false,
             long from = 0)
{
    for (auto k = static_cast<std::size_t>(std::max(from, 0L)); k < record.size(); ++k)
        if (record[k] == what || (prefix && record[k].rfind(what, 0) == 0))
            return static_cast<long>(k);
    return -1;
}

using Syncing = FaultyCalls;

// With --sync, every file the commit leaves at a name is synced after its
// last write and before the move that puts it there (a name left as it is:
// synced all the same), and the folder after the last move, before the
// commit returns; without it, nothing is synced.  In an empty folder, over
// stale files, over current ones and over a mix, with hard links and with
// the old files renamed aside.
TEST_F(Syncing, EveryFileBeforeItsMoveAndTheFolderAfterTheLast)
{
    struct {
        const char* before; // per name: 'o' stale, 'n' current, '-' nothing
        bool no_links;
    } const cases[] = {{"----", false}, {"oooo", false}, {"nnnn", false}, {"onno", false}, {"onno", true}};
    for (const auto& c : cases) {
        for (const bool sync : {true, false}) {
            const std::string what = std::string(c.before) + (c.no_links ? " without links" : "") +
                                     (sync ? " --sync" : "");
            for (int k = 0; k < 4; ++k) {
                fs::remove(four_names[k]);
                if (c.before[k] != '-')
                    std::ofstream(four_names[k], std::ios::binary)
                        << (c.before[k] == 'n' ? "new " : "old ") << four_names[k];
            }
            ASSERT_TRUE(set_output_directory(nullptr, false, nullptr, wait_forever, false, sync)) << what;
            recorded.clear();
            use_faulty_calls(recording_rename_at);
            posix_calls.sync = recording_sync;
            posix_calls.write = recording_write;
            posix_calls.write_vector = recording_write_vector;
            if (c.no_links)
                planned[0] = {"link_at", "", EPERM};
            const bool committed = stage_four();
            posix_calls = real;
            plan_no_faults();
            close_output_directory();
            EXPECT_TRUE(committed) << what;
            expect_four("nnnn", 0);
            const std::vector<std::string> record = recorded;
            if (!sync) {
                EXPECT_EQ(find_in(record, "sync ", true), -1) << what;
                continue;
            }
            long last_move = -1;
            for (int k = 0; k < 4; ++k) {
                const std::string name = four_names[k];
                if (c.before[k] == 'n') {
                    EXPECT_GE(find_in(record, "sync " + name), 0) << what << ": " << name;
                    continue;
                }
                const std::string temp = "." + name + ".dsp_init_tables-0.tmp";
                const long synced = find_in(record, "sync " + temp);
                const long moved = find_in(record, "rename " + temp + " " + name);
                long last_write = -1;
                for (std::size_t e = 0; e < record.size(); ++e)
                    if (record[e] == "write " + temp)
                        last_write = static_cast<long>(e);
                EXPECT_GE(last_write, 0) << what << ": " << name;
                EXPECT_GT(synced, last_write) << what << ": " << name;
                EXPECT_GT(moved, synced) << what << ": " << name;
                last_move = std::max(last_move, moved);
            }
            // The folder once, after the last move, and no move after it.
            const long folder = find_in(record, "sync .");
            EXPECT_GT(folder, last_move) << what;
            EXPECT_EQ(find_in(record, "rename ", true, folder), -1) << what;
        }
    }
    // Once the directory is closed, outputs go to the current one unsynced.
    ASSERT_TRUE(set_output_directory(nullptr, false, nullptr, wait_forever, false, true));
    close_output_directory();
    recorded.clear();
    posix_calls.sync = recording_sync;
    EXPECT_TRUE(stage_four());
    posix_calls = real;
    EXPECT_EQ(find_in(recorded, "sync ", true), -1);
}

// A sync that fails fails the run, naming the file (or the folder), and
// changes nothing: a file's before any move, the folder's after the moves,
// which are then rolled back.
TEST_F(Syncing, ASyncThatFailsChangesNothing)
{
    struct {
        const char* what;
        const char* before; // as above
        fault faults[2];
        const char* report;
    } const cases[] = {
        {"a_temporary", "oooo", {{"sync", "c.", EIO}}, "dsp_init_tables: cannot sync c: Input/output error\n"},
        {"a_current_file", "nnnn", {{"sync", "b", EIO}}, "dsp_init_tables: cannot sync b: Input/output error\n"},
        {"the_folder_over_stale_files", "oooo", {{"sync", ".", EIO}},
         "dsp_init_tables: cannot sync .: Input/output error\n"},
        {"the_folder_in_an_empty_one", "----", {{"sync", ".", ENOSPC}},
         "dsp_init_tables: cannot sync .: No space left on device\n"},
        {"the_folder_over_files_renamed_aside", "onno", {{"sync", ".", EIO}, {"link_at", "", EPERM}},
         "dsp_init_tables: cannot sync .: Input/output error\n"},
    };
    for (const auto& c : cases) {
        for (int k = 0; k < 4; ++k) {
            fs::remove(four_names[k]);
            if (c.before[k] != '-')
                std::ofstream(four_names[k], std::ios::binary)
                    << (c.before[k] == 'n' ? "new " : "old ") << four_names[k];
        }
        ino_t inodes[4];
        for (int k = 0; k < 4; ++k)
            inodes[k] = inode_of(four_names[k]);
        ASSERT_TRUE(set_output_directory(nullptr, false, nullptr, wait_forever, false, true)) << c.what;
        planned[0] = c.faults[0];
        planned[1] = c.faults[1];
        use_faulty_calls();
        posix_calls.sync = recording_sync;
        ::testing::internal::CaptureStderr();
        const bool committed = stage_four();
        posix_calls = real;
        plan_no_faults();
        close_output_directory();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.report) << c.what;
        EXPECT_FALSE(committed) << c.what;
        expect_four(c.before, 0);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(inode_of(four_names[k]), inodes[k]) << c.what << ": " << four_names[k];
    }
}

} // namespace
