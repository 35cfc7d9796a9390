// SPDX-License-Identifier: MIT
// Command lines as people type them, a table of cases, each run in a fresh
// folder "run" holding an empty folder "d": the exit status, what the
// program says on stderr, and which files it leaves in "run" and "d"; and
// for a wait for another run, how long the program waits, on a clock the
// test controls.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/posix/system_calls.h"
#include "program.h"
#include "temp_dir.h"

namespace {

// What a command line does.
struct command_line {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* err;   // the whole of stderr, or null: any
    const char* where; // the folder written ("." for "run", or "d"), or null: none
    int files;         // the files written there
    // -1: the program as a user runs it.  Else the program's own code
    // (program.h) in the test's child, another run holding the folder's
    // lock throughout, on a clock that only its pauses move: how long, in
    // ms, it waits before it gives up.
    long long waited = -1;
};

// The clock of a wait for a lock that another run holds throughout: the
// program's pauses move it, and nothing else.
namespace held_lock {
long long now = 0;
int flock(int, int operation)
{
    if ((operation & LOCK_UN) != 0)
        return 0;
    errno = (operation & LOCK_NB) != 0 ? EWOULDBLOCK : EDEADLK; // never let go
    return -1;
}
int clock_time(clockid_t, struct timespec* at)
{
    at->tv_sec = static_cast<time_t>(now / 1000);
    at->tv_nsec = static_cast<long>(now % 1000) * 1000000;
    return 0;
}
int pause(const struct timespec* length, struct timespec*)
{
    now += static_cast<long long>(length->tv_sec) * 1000 + length->tv_nsec / 1000000;
    return 0;
}
} // namespace held_lock

// Runs the program with args in the folder "run" (its own code in this
// process's child where held, with another run holding the lock, the time
// it waits then kept beside "run" in waited.txt); its exit status, with its
// stderr (kept beside "run") in err.
int run(const std::vector<std::string>& args, bool held, std::string& err)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, 2) < 0 || chdir("run") != 0)
            _exit(120);
        std::vector<char*> argv = {const_cast<char*>("dsp_init_tables")};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (held) {
            posix_calls.flock = held_lock::flock;
            posix_calls.clock_time = held_lock::clock_time;
            posix_calls.pause = held_lock::pause;
            const int status = program_main(static_cast<int>(argv.size() - 1), argv.data());
            std::FILE* waited = std::fopen("../waited.txt", "w");
            if (waited == nullptr || std::fprintf(waited, "%lld", held_lock::now) < 0 || std::fclose(waited) != 0)
                _exit(121);
            _exit(status);
        }
        execv(DSP_INIT_TABLES_EXE, argv.data());
        _exit(123);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    err = read_file("err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

constexpr char ambiguous_h[] =
    "dsp_init_tables: option '--he' is ambiguous; it may be '--header', '--help' (try --help)\n";

const command_line cases[] = {
    // the four ways to name the folder, and "--" ending the options
    command_line{"o_attached", {"-od"}, 0, "", "d", 8},
    command_line{"o_apart", {"-o", "d"}, 0, "", "d", 8},
    command_line{"long_equals", {"--output-dir=d"}, 0, "", "d", 8},
    command_line{"long_apart", {"--output-dir", "d"}, 0, "", "d", 8},
    command_line{"double_dash", {"--header", "--"}, 0, "", ".", 9},
    command_line{"options_after_folder", {"-o", "d", "--no-dumps"}, 0, "", "d", 4},
    command_line{"sync", {"--sync", "-o", "d"}, 0, "", "d", 8},
    command_line{"sync_abbreviated", {"--sy", "--no-d", "-od"}, 0, "", "d", 4},
    // a check writes nothing, and takes --sync harmlessly
    command_line{"check_with_sync", {"--check", "--sync", "-od"}, 1, nullptr, "d", 0},
    command_line{"sync_with_a_value", {"--sync=yes"}, 2,
                 "dsp_init_tables: option '--sync' takes no value (try --help)\n", nullptr, 0},
    command_line{"clustered", {"-ho"}, 2, "dsp_init_tables: option '-o' needs a directory (try --help)\n",
                 nullptr, 0},
    // abbreviations
    command_line{"abbreviated", {"--out", "d", "--no-d", "--hea"}, 0, "", "d", 5},
    command_line{"abbreviated_equals", {"--out=d"}, 0, "", "d", 8},
    command_line{"abbreviated_check", {"--c", "--out=d"}, 1, nullptr, "d", 0},
    command_line{"ambiguous", {"--he"}, 2, ambiguous_h, nullptr, 0},
    command_line{"ambiguous_h", {"--h", "-o", "d"}, 2,
                 "dsp_init_tables: option '--h' is ambiguous; it may be '--header', '--help' (try --help)\n",
                 nullptr, 0},
    command_line{"ambiguous_with_value", {"--he=x"}, 2, ambiguous_h, nullptr, 0},
    // wrong command lines: exit 2, nothing written
    command_line{"operand_after_double_dash", {"--", "d"}, 2,
                 "dsp_init_tables: unknown argument 'd' (try --help)\n", nullptr, 0},
    command_line{"option_after_double_dash", {"--", "--header"}, 2,
                 "dsp_init_tables: unknown argument '--header' (try --help)\n", nullptr, 0},
    command_line{"value_for_a_flag", {"--header=yes"}, 2,
                 "dsp_init_tables: option '--header' takes no value (try --help)\n", nullptr, 0},
    command_line{"value_for_an_abbreviated_flag", {"--vers=1"}, 2,
                 "dsp_init_tables: option '--version' takes no value (try --help)\n", nullptr, 0},
    command_line{"unknown_letter", {"-x"}, 2, "dsp_init_tables: unknown argument '-x' (try --help)\n",
                 nullptr, 0},
    command_line{"unknown_letter_in_a_cluster", {"--header", "-hx"}, 2,
                 "dsp_init_tables: unknown argument '-x' (try --help)\n", nullptr, 0},
    command_line{"unknown_letter_first_in_a_cluster", {"--check", "-xh"}, 2,
                 "dsp_init_tables: unknown argument '-x' (try --help)\n", nullptr, 0},
    command_line{"longer_than_the_option", {"--headers"}, 2,
                 "dsp_init_tables: unknown argument '--headers' (try --help)\n", nullptr, 0},
    command_line{"abbreviated_without_folder", {"--o"}, 2,
                 "dsp_init_tables: option '--output-dir' needs a directory (try --help)\n", nullptr, 0},
    command_line{"long_without_folder", {"--output-dir"}, 2,
                 "dsp_init_tables: option '--output-dir' needs a directory (try --help)\n", nullptr, 0},
    command_line{"abbreviated_empty_folder", {"--out="}, 2,
                 "dsp_init_tables: option '--output-dir' needs a directory, not an empty one (try --help)\n",
                 nullptr, 0},
    command_line{"single_dash", {"-"}, 2, "dsp_init_tables: unknown argument '-' (try --help)\n", nullptr, 0},
    // the wait for another run: seconds, whole or decimal
    command_line{"wait", {"--wait=2.5", "-o", "d"}, 0, "", "d", 8},
    command_line{"wait_abbreviated", {"--wai", "0", "--no-w", "-o", "d"}, 0, "", "d", 8},
    command_line{"wait_not_a_number", {"--wait=soon"}, 2,
                 "dsp_init_tables: option '--wait' needs a number of seconds, not 'soon' (try --help)\n", nullptr, 0},
    command_line{"wait_without_a_leading_digit", {"--wait=.5", "-o", "d"}, 0, "", "d", 8},
    command_line{"wait_with_an_exponent", {"--wait=1e-400"}, 2,
                 "dsp_init_tables: option '--wait' needs a number of seconds, not '1e-400' (try --help)\n", nullptr,
                 0},
    command_line{"wait_in_hexadecimal", {"--wait=0x10"}, 2,
                 "dsp_init_tables: option '--wait' needs a number of seconds, not '0x10' (try --help)\n", nullptr,
                 0},
    command_line{"wait_negative", {"--wait", "-1"}, 2,
                 "dsp_init_tables: option '--wait' needs a number of seconds, not '-1' (try --help)\n", nullptr, 0},
    command_line{"wait_without_seconds", {"--wait"}, 2,
                 "dsp_init_tables: option '--wait' needs a number of seconds (try --help)\n", nullptr, 0},
    command_line{"wait_a_point_alone", {"--wait=."}, 2,
                 "dsp_init_tables: option '--wait' needs a number of seconds, not '.' (try --help)\n", nullptr, 0},
    command_line{"wait_with_two_points", {"--wait=1.2.3"}, 2,
                 "dsp_init_tables: option '--wait' needs a number of seconds, not '1.2.3' (try --help)\n", nullptr,
                 0},
    // how long, with the lock held throughout: up to the next millisecond,
    // and said after a second
    command_line{"wait_rounded_up", {"--wait=0.0001", "-o", "d"}, 1,
                 "dsp_init_tables: cannot lock the output directory d: another run is using it\n", nullptr, 0, 1},
    command_line{"wait_in_tenths", {"--wait=2.5", "-o", "d"}, 1,
                 "dsp_init_tables: waiting for another run in d to finish\n"
                 "dsp_init_tables: cannot lock the output directory d: another run is using it\n",
                 nullptr, 0, 2500},
    // the include files' layout
    command_line{"layout_compact", {"--layout=compact", "-o", "d"}, 0, "", "d", 8},
    command_line{"layout_int_apart", {"--layout", "int", "--no-dumps", "-o", "d"}, 0, "", "d", 4},
    command_line{"layout_abbreviated", {"--lay=compact", "--header", "-o", "d"}, 0, "", "d", 9},
    command_line{"layout_unknown", {"--layout=small", "-o", "d"}, 2,
                 "dsp_init_tables: option '--layout' needs int or compact, not 'small' (try --help)\n", nullptr,
                 0},
    command_line{"layout_in_capitals", {"--layout=COMPACT"}, 2,
                 "dsp_init_tables: option '--layout' needs int or compact, not 'COMPACT' (try --help)\n", nullptr,
                 0},
    command_line{"layout_without_value", {"--layout"}, 2,
                 "dsp_init_tables: option '--layout' needs int or compact (try --help)\n", nullptr, 0},
    command_line{"ambiguous_l", {"--l"}, 2,
                 "dsp_init_tables: option '--l' is ambiguous; it may be '--local-lock', '--layout' (try --help)\n",
                 nullptr, 0},
    command_line{"ambiguous_no", {"--no"}, 2,
                 "dsp_init_tables: option '--no' is ambiguous; it may be '--no-dumps', '--no-wait' (try --help)\n",
                 nullptr, 0},
};

using CommandLineForms = InTempDir;

TEST_F(CommandLineForms, EachCase)
{
    for (const command_line& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("run");
        fs::create_directories("run/d");
        std::string err;
        EXPECT_EQ(run(c.args, c.waited >= 0, err), c.status);
        if (c.waited >= 0) {
            EXPECT_EQ(read_file("waited.txt"), std::to_string(c.waited)) << "ms waited";
        }
        if (c.err != nullptr) {
            EXPECT_EQ(err, c.err);
        }
        const int in_run = count_entries("run") - 1; // less "d"
        const int in_d = count_entries("run/d");
        EXPECT_EQ(in_run, c.where != nullptr && std::string(c.where) == "." ? c.files : 0);
        EXPECT_EQ(in_d, c.where != nullptr && std::string(c.where) == "d" ? c.files : 0);
    }
}

} // namespace
