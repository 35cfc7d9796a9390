// The built program, run as a user runs it, in temporary directories: its
// normal run, and real faults that must leave every output as it was.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "temp_dir.h"

namespace {

const char* const outputs[8] = {
    "dsp_init_tpb0.inc", "tpb0.dmp", "dsp_init_tpbp0.inc", "tpbp0.dmp",
    "dsp_init_tpmb0.inc", "tpmb0.dmp", "dsp_init_tpmbp0.inc", "tpmbp0.dmp",
};

// How a child is set up before it becomes the program.
struct run_options {
    std::vector<std::string> args;     // the command line after the program's name
    rlim_t file_size_limit = RLIM_INFINITY;
    bool remove_directory = false; // run in a directory removed after entering it
    bool closed_stderr = false;    // stderr a pipe whose reading end is closed
    bool links_at_temporaries = false; // plant a link at each first temporary name
    const char* faults = nullptr;      // the fault shim's DSP_FAULTS, if any
};

// Starts the program in directory d, its output to d/../out.txt and err.txt.
pid_t start_in(const fs::path& d, const run_options& o = {})
{
    const std::string out = (d.parent_path() / "out.txt").string();
    const std::string err = (d.parent_path() / "err.txt").string();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd_out = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int fd_err = open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd_out < 0 || fd_err < 0 || dup2(fd_out, 1) < 0 || dup2(fd_err, 2) < 0 ||
            chdir(d.c_str()) != 0)
            _exit(120);
        if (o.remove_directory && rmdir(d.c_str()) != 0)
            _exit(121);
        int pipe_ends[2];
        if (o.closed_stderr && (pipe(pipe_ends) != 0 || dup2(pipe_ends[1], 2) < 0 ||
                                close(pipe_ends[0]) != 0))
            _exit(124);
        for (const char* name : outputs) {
            const std::string temporary =
                std::string(name) + "." + std::to_string(getpid()) + "-0.tmp";
            if (o.links_at_temporaries && symlink("../target", temporary.c_str()) != 0)
                _exit(125);
        }
        if (o.faults) {
            setenv("LD_PRELOAD", FAULT_SHIM, 1);
            setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
            setenv("DSP_FAULTS", o.faults, 1);
        }
        const rlimit limit = {o.file_size_limit, o.file_size_limit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(122);
        std::vector<char*> argv = {const_cast<char*>("dsp_init_tables")};
        for (const std::string& a : o.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(DSP_INIT_TABLES_EXE, argv.data());
        _exit(123);
    }
    return pid;
}

// Exit status of a started run (128 + n for a signal).
int wait_for(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int run_in(const fs::path& d, const run_options& o = {}) { return wait_for(start_in(d, o)); }

// A scratch area per test: the runs happen in its subdirectory "w".
class ProgramRun : public InTempDir {
protected:
    fs::path work;
    void SetUp() override
    {
        InTempDir::SetUp();
        work = dir / "w";
        fs::create_directory(work);
    }
    std::string printed() { return read_file(dir / "out.txt"); }
    std::string errors() { return read_file(dir / "err.txt"); }

    // The eight files a correct run writes, made once in "want".
    std::string wanted(const char* name)
    {
        if (!fs::exists(dir / "want")) {
            fs::create_directory(dir / "want");
            EXPECT_EQ(run_in(dir / "want"), 0);
        }
        return read_file(dir / "want" / name);
    }
    void expect_correct_outputs_only()
    {
        for (const char* name : outputs)
            EXPECT_EQ(read_file(work / name), wanted(name)) << name;
        EXPECT_EQ(count_entries(work), 8); // no temporary left
    }
};

TEST_F(ProgramRun, WritesEightFilesSilentlyAndRepeatably)
{
    ASSERT_EQ(run_in(work), 0);
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(errors(), "");
    EXPECT_EQ(fs::file_size(work / "tpb0.dmp"), 1081344u);
    expect_correct_outputs_only(); // the second run, in "want", gives the same bytes
}

TEST_F(ProgramRun, ReplacesExistingFiles)
{
    for (const char* name : outputs)
        std::ofstream(work / name, std::ios::binary) << "old content";
    ASSERT_EQ(run_in(work), 0);
    expect_correct_outputs_only();
}

TEST_F(ProgramRun, ReplacesALinkWithoutWritingItsTarget)
{
    std::ofstream(dir / "target", std::ios::binary) << "not to be written";
    fs::create_symlink(dir / "target", work / "tpbp0.dmp");
    fs::create_symlink(dir / "nowhere", work / "dsp_init_tpmb0.inc"); // dangling
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "folder", work / "tpmbp0.dmp"); // to a directory
    ASSERT_EQ(run_in(work), 0);
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(work / "tpmbp0.dmp")));
    EXPECT_EQ(read_file(dir / "target"), "not to be written");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(work / "tpbp0.dmp")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(work / "dsp_init_tpmb0.inc")));
    expect_correct_outputs_only();
}

TEST_F(ProgramRun, RunsAtOnceInOneDirectoryDoNotMix)
{
    std::vector<pid_t> runs;
    for (int k = 0; k < 6; ++k)
        runs.push_back(start_in(work));
    for (pid_t pid : runs)
        EXPECT_EQ(wait_for(pid), 0);
    EXPECT_EQ(errors(), "");
    expect_correct_outputs_only();
}

// A failed or interrupted run: its exit status, what it printed, and what
// the folder holds afterwards, byte for byte, with no other file.
enum class afterwards { old_set, nothing, new_set };

struct fault_case {
    const char* what;
    run_options options;
    const char* blocked;   // output name occupied by a directory, or null
    bool old_files;        // each output name holds "old <name>" before the run
    int status;
    const char* message;   // stderr, without its line end ("" for none)
    afterwards after;
};

void PrintTo(const fault_case& c, std::ostream* os) { *os << c.what; }

class FailedRun : public ProgramRun, public ::testing::WithParamInterface<fault_case> {};

TEST_P(FailedRun, LeavesAllOldOrAllNewAndNoTemporary)
{
    const fault_case& c = GetParam();
    if (c.old_files)
        for (const char* name : outputs)
            std::ofstream(work / name, std::ios::binary) << "old " << name;
    if (c.blocked) {
        fs::remove(work / c.blocked);
        fs::create_directory(work / c.blocked);
    }
    EXPECT_EQ(run_in(work, c.options), c.status);
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(errors(), *c.message ? std::string(c.message) + "\n" : "");
    int files = 0;
    for (const char* name : outputs) {
        if (c.blocked && std::string(name) == c.blocked) {
            EXPECT_TRUE(fs::is_directory(work / name));
            ++files;
        } else if (c.after == afterwards::old_set) {
            EXPECT_EQ(read_file(work / name), std::string("old ") + name) << name;
            ++files;
        } else if (c.after == afterwards::new_set) {
            EXPECT_EQ(read_file(work / name), wanted(name)) << name;
            ++files;
        }
    }
    EXPECT_EQ(count_entries(work), files); // no temporary or backup left
}

run_options limit(rlim_t bytes)
{
    run_options o;
    o.file_size_limit = bytes;
    return o;
}

run_options shim(const char* faults)
{
    run_options o;
    o.faults = faults;
    return o;
}

run_options stderr_closed()
{
    run_options o;
    o.closed_stderr = true;
    return o;
}

const afterwards old_set = afterwards::old_set;

INSTANTIATE_TEST_SUITE_P(
    Faults, FailedRun,
    ::testing::Values(
        fault_case{"directory_first", {}, "dsp_init_tpb0.inc", true, 1,
                   "dsp_init_tables: cannot replace dsp_init_tpb0.inc: Is a directory", old_set},
        fault_case{"directory_middle", {}, "tpbp0.dmp", true, 1,
                   "dsp_init_tables: cannot replace tpbp0.dmp: Is a directory", old_set},
        fault_case{"directory_last", {}, "tpmbp0.dmp", true, 1,
                   "dsp_init_tables: cannot replace tpmbp0.dmp: Is a directory", old_set},
        fault_case{"file_size_limit", limit(500000), nullptr, true, 1,
                   "dsp_init_tables: cannot write tpb0.dmp: File too large", old_set},
        // one byte short of a dump: every include file is complete, and
        // the very last row of the first dump fails
        fault_case{"file_size_limit_last_row", limit(1081343), nullptr, true, 1,
                   "dsp_init_tables: cannot write tpb0.dmp: File too large", old_set},
        fault_case{"move_2_fails", shim("rename@2=EIO"), nullptr, true, 1,
                   "dsp_init_tables: cannot replace tpb0.dmp: Input/output error", old_set},
        fault_case{"move_5_fails", shim("rename@5=EIO"), nullptr, true, 1,
                   "dsp_init_tables: cannot replace dsp_init_tpmb0.inc: Input/output error", old_set},
        fault_case{"move_8_fails", shim("rename@8=EIO"), nullptr, true, 1,
                   "dsp_init_tables: cannot replace tpmbp0.dmp: Input/output error", old_set},
        fault_case{"move_5_fails_in_an_empty_folder", shim("rename@5=EIO"), nullptr, false, 1,
                   "dsp_init_tables: cannot replace dsp_init_tpmb0.inc: Input/output error",
                   afterwards::nothing},
        // where no hard link can be made the old files are copied aside
        fault_case{"move_5_fails_without_links", shim("linkat@0=EPERM;rename@5=EIO"), nullptr,
                   true, 1, "dsp_init_tables: cannot replace dsp_init_tpmb0.inc: Input/output error",
                   old_set},
        fault_case{"sigterm_while_writing", shim("open@3=SIGTERM"), nullptr, true,
                   128 + SIGTERM, "", old_set},
        fault_case{"sigint_while_writing", shim("open@8=SIGINT"), nullptr, true,
                   128 + SIGINT, "", old_set},
        // the commit finishes first, then the signal ends the run
        fault_case{"sigterm_while_moving", shim("rename@4=SIGTERM"), nullptr, true,
                   128 + SIGTERM, "", afterwards::new_set},
        fault_case{"stderr_closed", stderr_closed(), "tpbp0.dmp", true, 1, "", old_set}),
    [](const auto& info) { return std::string(info.param.what); });

// A put-back that fails too is reported, and the old file is kept aside.
TEST_F(ProgramRun, AFailedPutBackNamesWhereTheOldFileIs)
{
    for (const char* name : outputs)
        std::ofstream(work / name, std::ios::binary) << "old " << name;
    // the 5th move fails, then the 6th, the put-back of the 4th (tpbp0.dmp)
    const pid_t pid = start_in(work, shim("rename@5,6=EIO"));
    const std::string backup = "tpbp0.dmp." + std::to_string(pid) + "-0.old";
    EXPECT_EQ(wait_for(pid), 1);
    EXPECT_EQ(errors(),
              "dsp_init_tables: cannot replace dsp_init_tpmb0.inc: Input/output error\n"
              "dsp_init_tables: cannot restore tpbp0.dmp: Input/output error; its old content is in " +
                  backup + "\n");
    EXPECT_EQ(read_file(work / backup), "old tpbp0.dmp");
    EXPECT_EQ(read_file(work / "tpbp0.dmp"), wanted("tpbp0.dmp"));
    for (const char* name : outputs) {
        if (std::string(name) != "tpbp0.dmp") {
            EXPECT_EQ(read_file(work / name), std::string("old ") + name) << name;
        }
    }
    EXPECT_EQ(count_entries(work), 9);
}

// An output name that a bind mount holds cannot be replaced (EBUSY): a
// real fault in the middle of the moves.
TEST_F(ProgramRun, ABindMountAtAnOutputNameChangesNothing)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "bind mounts need root";
    for (const char* name : outputs)
        std::ofstream(work / name, std::ios::binary) << "old " << name;
    std::ofstream(dir / "mounted", std::ios::binary) << "old tpbp0.dmp";
    const std::string mount = "mount --bind '" + (dir / "mounted").string() + "' '" +
                              (work / "tpbp0.dmp").string() + "' 2>/dev/null";
    if (std::system(mount.c_str()) != 0)
        GTEST_SKIP() << "this machine allows no bind mount";
    const int status = run_in(work);
    std::system(("umount '" + (work / "tpbp0.dmp").string() + "'").c_str());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors(), "dsp_init_tables: cannot replace tpbp0.dmp: Device or resource busy\n");
    for (const char* name : outputs)
        EXPECT_EQ(read_file(work / name), std::string("old ") + name) << name;
    EXPECT_EQ(count_entries(work), 8);
}

// A link planted at a temporary's name is neither followed nor removed.
TEST_F(ProgramRun, ALinkAtATemporaryNameIsNeverFollowed)
{
    std::ofstream(dir / "target", std::ios::binary) << "not to be written";
    run_options o;
    o.links_at_temporaries = true;
    ASSERT_EQ(run_in(work, o), 0);
    EXPECT_EQ(read_file(dir / "target"), "not to be written");
    for (const char* name : outputs)
        EXPECT_EQ(read_file(work / name), wanted(name)) << name;
    EXPECT_EQ(count_entries(work), 16); // the eight planted links stay
}

TEST_F(ProgramRun, ARemovedWorkingDirectoryIsReported)
{
    run_options o;
    o.remove_directory = true;
    EXPECT_EQ(run_in(work, o), 1);
    EXPECT_EQ(errors(),
              "dsp_init_tables: cannot create dsp_init_tpb0.inc: No such file or directory\n");
    EXPECT_FALSE(fs::exists(work));
}

} // namespace

namespace {

// The command line: each row a command, its exit status, what it prints,
// and which files the working folder holds afterwards.
struct command_case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* out;  // stdout, or its first line (help), exactly
    const char* err;  // stderr, exactly
    const char* where; // folder (below the working one) holding the eight files, "" for
                       // the working folder itself, or null for none anywhere
    bool header;       // dsp_init_tables.h is among them
};

void PrintTo(const command_case& c, std::ostream* os) { *os << c.what; }

class CommandLine : public ProgramRun, public ::testing::WithParamInterface<command_case> {};

TEST_P(CommandLine, StatusOutputAndFilesWritten)
{
    const command_case& c = GetParam();
    fs::create_directory(work / "out");
    run_options o;
    o.args = c.args;
    EXPECT_EQ(run_in(work, o), c.status);
    std::string out = printed();
    if (c.args.size() == 1 && (c.args[0] == "--help" || c.args[0] == "-h"))
        out = out.substr(0, out.find('\n') + 1); // the usage line; the rest is prose
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(errors(), c.err);
    const int in_work = c.where && *c.where == '\0' ? 8 + c.header : 0;
    const int in_out = c.where && *c.where != '\0' ? 8 + c.header : 0;
    EXPECT_EQ(count_entries(work), 1 + in_work);
    EXPECT_EQ(count_entries(work / "out"), in_out);
    if (c.where) {
        for (const char* name : outputs)
            EXPECT_EQ(read_file(work / c.where / name), wanted(name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandLine,
    ::testing::Values(
        command_case{"no_arguments", {}, 0, "", "", "", false},
        command_case{"help", {"--help"}, 0, "Usage: dsp_init_tables [options]\n", "", nullptr, false},
        command_case{"h", {"-h"}, 0, "Usage: dsp_init_tables [options]\n", "", nullptr, false},
        command_case{"version", {"--version"}, 0, "dsp_init_tables " DSP_INIT_TABLES_VERSION "\n", "",
                     nullptr, false},
        command_case{"o", {"-o", "out"}, 0, "", "", "out", false},
        command_case{"output_dir", {"--output-dir", "out"}, 0, "", "", "out", false},
        command_case{"output_dir_equals", {"--output-dir=out/"}, 0, "", "", "out", false},
        command_case{"header", {"--header"}, 0, "", "", "", true},
        command_case{"header_elsewhere", {"--header", "-o", "out"}, 0, "", "", "out", true},
        command_case{"missing_output_dir", {"-o", "nowhere"}, 1, "",
                     "dsp_init_tables: cannot use the output directory nowhere: No such file or directory\n",
                     nullptr, false},
        command_case{"o_without_directory", {"-o"}, 2, "",
                     "dsp_init_tables: option '-o' needs a directory (try --help)\n", nullptr, false},
        command_case{"unknown_option", {"--bogus"}, 2, "",
                     "dsp_init_tables: unknown argument '--bogus' (try --help)\n", nullptr, false},
        command_case{"misspelt_option", {"--ouptut-dir=out"}, 2, "",
                     "dsp_init_tables: unknown argument '--ouptut-dir=out' (try --help)\n", nullptr, false},
        command_case{"stray_operand", {"--header", "tables"}, 2, "",
                     "dsp_init_tables: unknown argument 'tables' (try --help)\n", nullptr, false}),
    [](const auto& info) { return std::string(info.param.what); });

// Modification times of the files in d, by name.
std::vector<std::pair<std::string, fs::file_time_type>> times_in(const fs::path& d)
{
    std::vector<std::pair<std::string, fs::file_time_type>> times;
    for (const auto& entry : fs::directory_iterator(d))
        times.emplace_back(entry.path().filename().string(), entry.last_write_time());
    std::sort(times.begin(), times.end());
    return times;
}

TEST_F(ProgramRun, CheckPassesOnACurrentSetAndChangesNothing)
{
    run_options o;
    o.args = {"--header"};
    ASSERT_EQ(run_in(work, o), 0);
    const auto before = times_in(work);
    o.args = {"--check", "--header"};
    EXPECT_EQ(run_in(work, o), 0);
    EXPECT_EQ(errors(), "");
    EXPECT_EQ(times_in(work), before);
}

TEST_F(ProgramRun, CheckNamesEveryFileThatDiffersOrIsMissing)
{
    fs::create_directory(work / "out");
    run_options o;
    o.args = {"-o", "out"};
    ASSERT_EQ(run_in(work, o), 0);
    std::string changed = read_file(work / "out/tpbp0.dmp");
    changed[4 * 4100] ^= 1; // one byte
    std::ofstream(work / "out/tpbp0.dmp", std::ios::binary) << changed;
    fs::remove(work / "out/dsp_init_tpmb0.inc");
    std::ofstream(work / "out/tpmbp0.dmp", std::ios::binary | std::ios::app) << "x"; // one more
    const auto before = times_in(work / "out");
    o.args = {"--check", "--output-dir", "out", "--header"};
    EXPECT_EQ(run_in(work, o), 1);
    EXPECT_EQ(errors(), "dsp_init_tables: out/tpbp0.dmp differs\n"
                        "dsp_init_tables: out/dsp_init_tpmb0.inc is missing\n"
                        "dsp_init_tables: out/tpmbp0.dmp differs\n"
                        "dsp_init_tables: out/dsp_init_tables.h is missing\n");
    EXPECT_EQ(times_in(work / "out"), before);
    EXPECT_EQ(read_file(work / "out/tpbp0.dmp"), changed);
}

} // namespace
