// SPDX-License-Identifier: MIT
// Every system call of the POSIX file system made to fail, or to race with
// another run, through the table of calls: the staged set must report the
// failure and leave each name all old or all new, with nothing of its own
// left behind.
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "output/outputs.h"
#include "output/posix/system_calls.h"
#include "temp_dir.h"

namespace {

// A fault: the call (a slot's name), the names it hits (each name starting
// with prefix; the file's name for calls on a descriptor), and the errno.
struct fault {
    const char* call;
    const char* prefix;
    int error;
};

fault planned[2];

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
    for (const fault& f : planned)
        if (f.call && std::strcmp(f.call, call) == 0 && name.rfind(f.prefix, 0) == 0) {
            errno = f.error;
            return true;
        }
    return false;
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
        for (const char* name : {"a", "b", "c", "d"}) {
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
    const bool put_back = std::strstr(from, ".old") != nullptr;
    if (std::strcmp(to, "c") == 0 || (std::strcmp(to, "b") == 0 && put_back)) {
        errno = EIO;
        return -1;
    }
    return real.rename_at(d1, from, d2, to);
}

// One case: the faults, the set before, the commit's result and report,
// and what each of a, b, c, d holds afterwards: 'o' its old content, 'n'
// the new, 'x' the other run's, '-' nothing.
struct fault_case {
    const char* what;
    fault faults[2];
    bool old_files;
    bool committed;
    const char* report; // "<pid>" stands for this process's id
    const char* after;
    int others = 0;     // files besides a, b, c, d: backups kept
    int (*rename_at)(int, const char*, int, const char*) = nullptr;
    bool check = false; // compares, with the new set in place
};

void PrintTo(const fault_case& c, std::ostream* os) { *os << c.what; }

class SystemCallFault : public InTempDir, public ::testing::WithParamInterface<fault_case> {
protected:
    void TearDown() override
    {
        posix_calls = real;
        planned[0] = planned[1] = {};
        ASSERT_TRUE(set_output_directory(nullptr, false));
        InTempDir::TearDown();
    }
};

TEST_P(SystemCallFault, IsReportedAndLeavesEachNameOldOrNew)
{
    const fault_case& c = GetParam();
    const char* names[] = {"a", "b", "c", "d"};
    for (const char* name : names) {
        if (c.old_files)
            std::ofstream(name, std::ios::binary) << "old " << name;
        if (c.check)
            std::ofstream(name, std::ios::binary) << "new " << name;
    }
    ASSERT_TRUE(set_output_directory(nullptr, c.check));
    planned[0] = c.faults[0];
    planned[1] = c.faults[1];
    posix_calls = {faulty_open_at, faulty_close,   faulty_write,     faulty_read,
                   real.fstat,     faulty_fstat_at, faulty_link_at,  c.rename_at ? c.rename_at : faulty_rename_at,
                   faulty_unlink_at, faulty_flock, real.dup,         real.open_listing,
                   real.read_listing, real.close_listing, real.kill};
    ::testing::internal::CaptureStderr();
    bool ok = true;
    for (const char* name : names) {
        const int output = begin_output(name);
        const std::string text = std::string("new ") + name;
        ok = output >= 0 && write_output(output, text.data(), text.size()) && end_output(output) && ok;
    }
    if (ok)
        ok = commit_outputs();
    else
        discard_outputs();
    posix_calls = real;
    std::string report = ::testing::internal::GetCapturedStderr();
    std::string wanted = c.report;
    for (std::size_t at; (at = wanted.find("<pid>")) != std::string::npos;)
        wanted.replace(at, 5, std::to_string(getpid()));
    EXPECT_EQ(ok, c.committed);
    EXPECT_EQ(report, wanted);
    int files = 0;
    for (int k = 0; k < 4; ++k) {
        const std::string expected = c.after[k] == 'o'   ? std::string("old ") + names[k]
                                     : c.after[k] == 'n' ? std::string("new ") + names[k]
                                     : c.after[k] == 'x' ? std::string("other ") + names[k]
                                                         : "";
        EXPECT_EQ(fs::exists(names[k]), c.after[k] != '-') << names[k];
        EXPECT_EQ(read_file(names[k]), expected) << names[k];
        files += c.after[k] != '-';
    }
    EXPECT_EQ(count_entries("."), files + c.others);
}

INSTANTIATE_TEST_SUITE_P(
    Posix, SystemCallFault,
    ::testing::Values(
        fault_case{"close_fails", {{"close", "b.", EIO}}, true, false,
                   "dsp_init_tables: cannot close b: Input/output error\n", "oooo"},
        fault_case{"write_fails", {{"write", "c.", ENOSPC}}, true, false,
                   "dsp_init_tables: cannot write c: No space left on device\n", "oooo"},
        fault_case{"create_fails", {{"open_at", "d.", EACCES}}, true, false,
                   "dsp_init_tables: cannot create d: Permission denied\n", "oooo"},
        // any error but "no such file" stops the run before the first move
        fault_case{"status_query_fails_before_a_failing_move",
                   {{"fstat_at", "c", EIO}, {"rename_at", "d", EIO}}, true, false,
                   "dsp_init_tables: cannot look at c: Input/output error\n", "oooo"},
        fault_case{"status_query_fails_in_an_empty_folder", {{"fstat_at", "b", EACCES}}, false,
                   false, "dsp_init_tables: cannot look at b: Permission denied\n", "----"},
        fault_case{"move_fails", {{"rename_at", "c", EIO}}, true, false,
                   "dsp_init_tables: cannot replace c: Input/output error\n", "oooo"},
        // no hard links here: the old files are copied, and a copy that
        // cannot be read fails the run before the first move
        fault_case{"copy_of_old_file_fails", {{"link_at", "", EPERM}, {"read", "c", EIO}}, true,
                   false, "dsp_init_tables: cannot keep the old c: Input/output error\n", "oooo"},
        fault_case{"copies_then_a_failing_move", {{"link_at", "", EPERM}, {"rename_at", "d", EIO}},
                   true, false, "dsp_init_tables: cannot replace d: Input/output error\n", "oooo"},
        // a run that completed during the roll-back keeps its files
        fault_case{"another_run_completes_during_the_roll_back", {}, false, false,
                   "dsp_init_tables: cannot replace c: Input/output error\n"
                   "dsp_init_tables: cannot restore b: another program has replaced it since; "
                   "left as it is\n"
                   "dsp_init_tables: cannot restore a: another program has replaced it since; "
                   "left as it is\n",
                   "xxxx", 0, rename_while_another_run_completes},
        fault_case{"another_run_completes_during_the_roll_back_over_old_files", {}, true, false,
                   "dsp_init_tables: cannot replace c: Input/output error\n"
                   "dsp_init_tables: cannot restore b: another program has replaced it since; "
                   "left as it is\n"
                   "dsp_init_tables: cannot restore a: another program has replaced it since; "
                   "left as it is\n",
                   "xxxx", 0, rename_while_another_run_completes},
        // the commit stands; the backup that stays is named
        fault_case{"backup_removal_fails", {{"unlink_at", "b.", EIO}}, true, true,
                   "dsp_init_tables: cannot remove b.<pid>-0.old: Input/output error\n", "nnnn", 1},
        fault_case{"put_back_fails", {}, true, false,
                   "dsp_init_tables: cannot replace c: Input/output error\n"
                   "dsp_init_tables: cannot restore b: Input/output error; its old content is in "
                   "b.<pid>-0.old\n",
                   "onoo", 1, rename_fails_for_c_and_for_the_put_back_of_b},
        // a file system without locks: nothing is marked, and all works
        fault_case{"no_locks", {{"flock", "", ENOLCK}}, true, true, "", "nnnn"},
        fault_case{"check_cannot_open", {{"open_at", "b", EMFILE}}, false, false,
                   "dsp_init_tables: cannot read b: Too many open files\n", "nnnn", 0, nullptr, true},
        fault_case{"check_cannot_read", {{"read", "d", EIO}}, false, false,
                   "dsp_init_tables: cannot read d: Input/output error\n", "nnnn", 0, nullptr, true}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
