// SPDX-License-Identifier: MIT
// Command lines as people type them, a table of cases, each run in a fresh
// folder "run" holding an empty folder "d": the exit status, what the
// program says on stderr, and which files it leaves in "run" and "d".
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
};

// Runs the program with args in the folder "run"; its exit status, with its
// stderr (kept beside "run") in err.
int run(const std::vector<std::string>& args, std::string& err)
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
        EXPECT_EQ(run(c.args, err), c.status);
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
