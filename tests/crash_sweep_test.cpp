// SPDX-License-Identifier: MIT
// A run ended at each of its file-system calls in turn, as SIGKILL, a crash
// or a power cut would end it: in a child process whose table of system
// calls counts every call and _exits at the chosen one, before it is made.
// The calls are counted by a whole run first, so every index is covered,
// whatever calls a later change adds.  After each end:
//   - every output name holds its old file (or nothing, where it held
//     nothing) or its new one, or, where its file was renamed aside, nothing
//     while the backup holds the old file;
//   - --check names exactly each name that does not hold its new file and
//     each file the run left, and exits 1 if there is any;
//   - the next run leaves exactly the new set, and nothing else.
// From an empty folder, a stale one and one half current, with and without
// --header, and where no hard link can be made (each old file renamed
// aside instead).  And where files are renamed aside, a file the user
// deletes after a run ended from its last move on stays deleted.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ended_run.h"
#include "output/output_names.h"
#include "output/posix/system_calls.h"
#include "program.h"
#include "temp_dir.h"

namespace {

const posix_system_calls real = posix_system_calls_default();

long calls = 0;   // made so far by this process's run
long writes = 0, reads = 0; // of them, writes (gathering or not) and reads
long end_at = 0;  // the call before which it ends (0: none)
long last_move = 0; // the number of the last call that moved a temporary to its name
long swept = 0;     // the number of the call that closed the last listing: the sweep's end
bool no_links = false; // hard links refused, as on a file system without them

// Counts a call; ends the process before the call end_at.
void count_call()
{
    if (++calls == end_at)
        _exit(99);
}

posix_system_calls counting_calls()
{
    // Every slot counted but the clock and the pause of a wait, which touch
    // no file: a slot added to the table must be added here.
    static_assert(sizeof(posix_system_calls) == 19 * sizeof(void*));
    posix_system_calls c = real;
    c.open_at = [](int d, const char* n, int f, mode_t m) { return count_call(), real.open_at(d, n, f, m); };
    c.close = [](int fd) { return count_call(), real.close(fd); };
    c.write = [](int fd, const void* b, size_t n) { return ++writes, count_call(), real.write(fd, b, n); };
    c.write_vector = [](int fd, const struct iovec* p, int n) {
        return ++writes, count_call(), real.write_vector(fd, p, n);
    };
    c.read = [](int fd, void* b, size_t n) { return ++reads, count_call(), real.read(fd, b, n); };
    c.fstat = [](int fd, struct stat* st) { return count_call(), real.fstat(fd, st); };
    c.fstat_at = [](int d, const char* n, struct stat* st, int f) { return count_call(), real.fstat_at(d, n, st, f); };
    c.link_at = [](int d1, const char* a, int d2, const char* b, int f) {
        count_call();
        if (no_links) {
            errno = EPERM;
            return -1;
        }
        return real.link_at(d1, a, d2, b, f);
    };
    c.rename_at = [](int d1, const char* a, int d2, const char* b) {
        count_call();
        if (std::strstr(a, ".tmp") != nullptr && b[0] != '.')
            last_move = calls;
        return real.rename_at(d1, a, d2, b);
    };
    c.rename_at_no_replace = [](int d1, const char* a, int d2, const char* b) {
        return count_call(), real.rename_at_no_replace(d1, a, d2, b);
    };
    c.unlink_at = [](int d, const char* n, int f) { return count_call(), real.unlink_at(d, n, f); };
    c.flock = [](int fd, int op) { return count_call(), real.flock(fd, op); };
    c.fstat_fs = [](int fd, struct statfs* st) { return count_call(), real.fstat_fs(fd, st); };
    c.open_listing = [](int fd) { return count_call(), real.open_listing(fd); };
    c.read_listing = [](DIR* l) { return count_call(), real.read_listing(l); };
    c.close_listing = [](DIR* l) { return count_call(), swept = calls, real.close_listing(l); };
    c.sync = [](int fd) { return count_call(), real.sync(fd); };
    return c;
}

struct outcome {
    int status; // exit status; 99: ended at the call chosen
    long calls; // calls made, when the run ended by itself
    long writes, reads; // of them
    long last_move;     // the number of the call that made the last move
    long swept;         // ... that ended the sweep
    std::string said; // its stderr
};

// Runs the program in folder d with args, ended before call end (0: never),
// in a child process.
outcome run(const fs::path& d, std::vector<std::string> args, long end)
{
    const fs::path said = d.parent_path() / "said.txt", counted = d.parent_path() / "counted.txt";
    fs::remove(said);
    fs::remove(counted);
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || dup2(err, 2) < 0 || chdir(d.c_str()) != 0)
            _exit(120);
        std::vector<char*> argv = {const_cast<char*>("dsp_init_tables")};
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_calls = counting_calls();
        calls = writes = reads = last_move = swept = 0;
        end_at = end;
        const int status = program_main(static_cast<int>(argv.size()) - 1, argv.data());
        posix_calls = real;
        std::FILE* f = std::fopen(counted.c_str(), "w");
        if (f == nullptr || std::fprintf(f, "%ld %ld %ld %ld %ld", calls, writes, reads, last_move, swept) < 0 ||
            std::fclose(f) != 0)
            _exit(121);
        _exit(status);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    outcome o = {WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + WTERMSIG(raw), 0, 0, 0, 0, 0, read_file(said)};
    std::istringstream(read_file(counted)) >> o.calls >> o.writes >> o.reads >> o.last_move >> o.swept;
    return o;
}

enum class before { empty, stale, half_current };

struct sweep_case {
    const char* what;
    before folder;
    bool header;
    bool no_links = false; // every file renamed aside instead
    bool compact = false;  // the compact layout's include files
};

void PrintTo(const sweep_case& c, std::ostream* os) { *os << c.what; }

class CrashSweep : public InTempDir, public ::testing::WithParamInterface<sweep_case> {
protected:
    // Each name a run may write, with what it holds before and afterwards.
    std::vector<std::string> names;
    std::vector<std::string> wanted;
    std::vector<std::string> old; // "" for nothing
    std::vector<std::string> args;

    void SetUp() override
    {
        InTempDir::SetUp();
        const sweep_case& c = GetParam();
        no_links = c.no_links;
        if (c.header)
            args.push_back("--header");
        if (c.compact)
            args.push_back("--layout=compact");
        fs::create_directory(dir / "want");
        ASSERT_EQ(run(dir / "want", args, 0).status, 0);
        for (const char* name : output_names) {
            if (name == nullptr || !fs::exists(dir / "want" / name))
                continue;
            names.push_back(name);
            wanted.push_back(read_file(dir / "want" / name));
            const bool current = c.folder == before::half_current && names.size() <= 4;
            old.push_back(c.folder == before::empty ? "" : current ? wanted.back() : "old " + names.back());
        }
    }

    void fill(const fs::path& d)
    {
        fs::remove_all(d);
        fs::create_directory(d);
        for (std::size_t k = 0; k < names.size(); ++k)
            if (!old[k].empty())
                std::ofstream(d / names[k], std::ios::binary) << old[k];
    }
};

TEST_P(CrashSweep, EveryCallLeavesOldOrNewAndTheNextRunMends)
{
    const fs::path d = dir / "w";
    fill(d);
    const outcome whole = run(d, args, 0);
    ASSERT_EQ(whole.status, 0) << whole.said;
    const long total = whole.calls;
    ASSERT_GT(total, 10);
    std::printf("%s: %ld calls, each ended at in turn\n", GetParam().what, total);
    for (long n = 1; n <= total; ++n) {
        const std::string at = "ended before call " + std::to_string(n) + " of " + std::to_string(total) + ": ";
        fill(d);
        const outcome ended = run(d, args, n);
        ASSERT_EQ(ended.status, 99) << at << ended.said;
        // Old or new, name by name; and what --check must name.
        const std::set<std::string> findings = expect_old_or_new(d, names, wanted, old, at);
        std::vector<std::string> check_args = args;
        check_args.push_back("--check");
        const outcome checked = run(d, check_args, 0);
        const std::set<std::string> said = lines_of(checked.said);
        EXPECT_EQ(said, findings) << at;
        EXPECT_EQ(checked.status, findings.empty() ? 0 : 1) << at;
        // The next run mends it all.
        const outcome next = run(d, args, 0);
        EXPECT_EQ(next.status, 0) << at << next.said;
        EXPECT_EQ(next.said, "") << at;
        for (std::size_t k = 0; k < names.size(); ++k)
            EXPECT_TRUE(file_holds(d / names[k], wanted[k])) << at << names[k] << " is not its new file";
        EXPECT_EQ(count_entries(d), static_cast<int>(names.size())) << at << "debris left";
        if (HasFailure())
            return; // one call's account is enough
    }
}

using CleanUpSweep = CrashSweep;

// Where the old files were renamed aside, a run ended at each call from
// its last move on (before it, after it, and at each removal of a backup
// in the clean-up of the commit), then the user deletes each file that
// holds its new content and that the next run does not write (the dumps,
// the header), and a run with --no-dumps (without --header) follows: each
// file deleted stays deleted, and a name whose file the run had not yet
// moved there gets its old file back.  Ended before its last move, the
// run leaves that name's temporary and backup both: then the next run is
// also ended at each call of its sweep, and the one after must still give
// the name its old file.
TEST_P(CleanUpSweep, AFileDeletedAfterTheCommitStaysDeleted)
{
    const fs::path d = dir / "w";
    fill(d);
    const outcome whole = run(d, args, 0);
    ASSERT_EQ(whole.status, 0) << whole.said;
    ASSERT_GT(whole.last_move, 0);
    std::vector<std::string> next_args = {"--no-dumps"};
    if (GetParam().compact)
        next_args.push_back("--layout=compact");
    // The include files, which the next run writes.
    auto written = [](const std::string& name) { return name.ends_with(".inc"); };
    // Ends a run in a filled folder before call n, deletes what the user
    // deletes, and gives what each name the next run leaves alone must
    // then hold ("" for nothing).
    auto end_and_delete = [&](long n, const std::string& at) {
        fill(d);
        const outcome ended = run(d, args, n);
        EXPECT_EQ(ended.status, 99) << at << ended.said;
        std::vector<std::string> after(names.size());
        for (std::size_t k = 0; k < names.size(); ++k) {
            const fs::path p = d / names[k];
            if (written(names[k]))
                continue;
            if (file_holds(p, wanted[k]))
                fs::remove(p); // and it stays removed
            else if (fs::exists(p))
                after[k] = read_file(p);
            else
                after[k] = old[k]; // never moved over: its old file goes back
        }
        return after;
    };
    auto next_run_leaves = [&](const std::vector<std::string>& after, const std::string& at) {
        const outcome next = run(d, next_args, 0);
        EXPECT_EQ(next.status, 0) << at << next.said;
        EXPECT_EQ(next.said, "") << at;
        int present = 0;
        for (std::size_t k = 0; k < names.size(); ++k) {
            const fs::path p = d / names[k];
            const std::string& expected = written(names[k]) ? wanted[k] : after[k];
            EXPECT_EQ(fs::exists(p), !expected.empty()) << at << names[k];
            EXPECT_TRUE(expected.empty() || file_holds(p, expected)) << at << names[k] << " holds another file";
            present += !expected.empty();
        }
        EXPECT_EQ(count_entries(d), present) << at << "debris left";
    };
    std::printf("%s: ended at calls %ld to %ld\n", GetParam().what, whole.last_move, whole.calls);
    for (long n = whole.last_move; n <= whole.calls && !HasFailure(); ++n) {
        const std::string at = "ended before call " + std::to_string(n) + " of " + std::to_string(whole.calls) + ": ";
        next_run_leaves(end_and_delete(n, at), at);
    }
    // The next run ended in turn at each call up to its sweep's end.
    const std::string before_last_move = "ended before the last move, call " + std::to_string(whole.last_move);
    end_and_delete(whole.last_move, before_last_move);
    const long sweep_calls = run(d, next_args, 0).swept;
    ASSERT_GT(sweep_calls, 0);
    std::printf("%s: the next run ended at calls 1 to %ld\n", GetParam().what, sweep_calls);
    for (long m = 1; m <= sweep_calls && !HasFailure(); ++m) {
        const std::string at = before_last_move + ", the next run before its call " + std::to_string(m) + ": ";
        const std::vector<std::string> after = end_and_delete(whole.last_move, at);
        const outcome swept = run(d, next_args, m);
        EXPECT_EQ(swept.status, 99) << at << swept.said;
        next_run_leaves(after, at);
    }
}

// A file goes out in one write per piece it is made of, and is compared
// in as few reads: the header, one piece of 3 KB, adds one write to a run
// in an empty folder, and to a rerun over current files one read and the
// one that finds the file's end; no file takes more reads than its pieces
// and its 64 KiB blocks.
class CallCounts : public InTempDir {};

TEST_F(CallCounts, AFileTakesAWritePerPieceAndFewReads)
{
    outcome plain[2], with_header[2];
    for (const bool header : {false, true}) {
        const fs::path d = dir / (header ? "with_header" : "plain");
        fs::create_directory(d);
        for (outcome& o : header ? with_header : plain) {
            o = run(d, header ? std::vector<std::string>{"--header"} : std::vector<std::string>{}, 0);
            ASSERT_EQ(o.status, 0) << o.said;
        }
    }
    EXPECT_EQ(with_header[0].writes, plain[0].writes + 1);
    EXPECT_EQ(with_header[1].writes, 0);
    EXPECT_EQ(with_header[1].reads, plain[1].reads + 2);
    // And every file of the rerun in at most a read per write that made it
    // and per 64 KiB, and the one at its end.
    long most = with_header[0].writes;
    for (const auto& e : fs::directory_iterator(dir / "with_header"))
        most += static_cast<long>((fs::file_size(e.path()) + 65535) / 65536) + 1;
    EXPECT_LE(with_header[1].reads, most);
}

INSTANTIATE_TEST_SUITE_P(Posix, CrashSweep,
                         ::testing::Values(sweep_case{"empty", before::empty, false},
                                           sweep_case{"stale", before::stale, false},
                                           sweep_case{"half_current", before::half_current, false},
                                           sweep_case{"empty_with_header", before::empty, true},
                                           sweep_case{"stale_with_header", before::stale, true},
                                           sweep_case{"half_current_with_header", before::half_current, true},
                                           sweep_case{"stale_without_links", before::stale, false, true},
                                           sweep_case{"half_current_without_links", before::half_current, true,
                                                      true},
                                           sweep_case{"stale_compact_with_header", before::stale, true, false,
                                                      true}),
                         [](const auto& info) { return std::string(info.param.what); });

// Only backups renamed aside can bring a file back.
INSTANTIATE_TEST_SUITE_P(Posix, CleanUpSweep,
                         ::testing::Values(sweep_case{"stale_without_links", before::stale, false, true},
                                           sweep_case{"half_current_with_header_without_links",
                                                      before::half_current, true, true},
                                           sweep_case{"stale_compact_with_header_without_links", before::stale,
                                                      true, true, true}),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
