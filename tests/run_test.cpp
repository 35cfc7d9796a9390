// SPDX-License-Identifier: MIT
// The built program, run as a user runs it, in temporary directories: its
// normal run, and real faults that must leave every output as it was.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

#include "check_findings.h"
#include "output/output_names.h"
#include "signal_names.h"
#include "temp_dir.h"

namespace {

// The eight files of a run without --header.
const std::span<const char* const> outputs(output_names, 2 * table_count);

// How a child is set up before it becomes the program.  Written with
// designated initialisers, naming only what differs from a plain run:
// {.faults = "rename@2=EIO"}, {.args = {"--check"}, .as_user = runner}.
struct run_options {
    std::vector<std::string> args = {}; // the command line after the program's name
    rlim_t file_size_limit = RLIM_INFINITY; // if finite, the run's soft RLIMIT_FSIZE
    bool remove_directory = false; // run in a directory removed after entering it
    bool closed_stderr = false;    // stderr a pipe whose reading end is closed
    const char* stdout_path = nullptr; // stdout this file ("/dev/full"), or "" for closed
    bool links_at_temporaries = false; // plant a link at each first temporary name
    int leftovers = 0;                 // plant dead runs' files at the first own names
    const char* faults = nullptr;      // the fault shim's DSP_FAULTS, if any
    uid_t as_user = 0;                 // if not 0, run as this user and group
    bool ignore_sigterm = false;       // started with SIGTERM ignored, as by nohup
    bool pid_namespace = false;        // run as PID 1 of a new PID namespace
    rlim_t open_files = 0;             // if not 0, at most this many descriptors
};

// The program as a file that any user can execute, whatever the modes of
// the folders above the build tree and the umask it was built under: a copy
// in memory, made once, executed through its descriptor.  -1 if the system
// cannot do that.
int program_for_any_user()
{
    static const int fd = [] {
        const int in = open(DSP_INIT_TABLES_EXE, O_RDONLY | O_CLOEXEC);
        const int copy = memfd_create("dsp_init_tables", MFD_CLOEXEC);
        bool ok = in >= 0 && copy >= 0 && fchmod(copy, 0755) == 0;
        char buffer[1 << 16];
        for (ssize_t n; ok && (n = read(in, buffer, sizeof buffer)) != 0;)
            ok = n > 0 && write(copy, buffer, static_cast<size_t>(n)) == n;
        if (in >= 0)
            close(in);
        if (!ok && copy >= 0)
            close(copy);
        return ok ? copy : -1;
    }();
    return fd;
}

// Whether a child can do what a run with these options needs: become
// another user (CAP_SETUID and CAP_SETGID, not merely user id 0), or start
// a PID namespace (CAP_SYS_ADMIN).  The reason it cannot, or "".
std::string what_the_system_refuses(const run_options& o)
{
    auto child_manages = [](auto&& attempt) {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(attempt() ? 0 : 1);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    if (o.as_user != 0) {
        if (program_for_any_user() < 0)
            return "no in-memory copy of the program for another user to execute";
        const bool becomes = child_manages([&] {
            return setgroups(0, nullptr) == 0 && setgid(o.as_user) == 0 && setuid(o.as_user) == 0;
        });
        if (!becomes)
            return "cannot run as another user: needs root with CAP_SETUID and CAP_SETGID";
    }
    if (o.pid_namespace && !child_manages([] { return unshare(CLONE_NEWPID) == 0; }))
        return "cannot make a PID namespace: needs root with CAP_SYS_ADMIN";
    if (o.file_size_limit != RLIM_INFINITY) {
        rlimit now = {};
        getrlimit(RLIMIT_FSIZE, &now);
        if (now.rlim_max < o.file_size_limit)
            return "the file size limit is already below the one the case sets (ulimit -f)";
    }
    return "";
}

// Makes the child, already in directory d with its output redirected, into
// the program as o asks.  Never returns.
[[noreturn]] void become_program(const fs::path& d, const run_options& o)
{
    setpgid(0, 0); // a group of its own: signals for it reach nothing else
    if (o.remove_directory && rmdir(d.c_str()) != 0)
        _exit(121);
    int pipe_ends[2];
    if (o.closed_stderr &&
        (pipe(pipe_ends) != 0 || dup2(pipe_ends[1], 2) < 0 || close(pipe_ends[0]) != 0))
        _exit(124);
    if (o.stdout_path && *o.stdout_path == '\0')
        close(1);
    else if (o.stdout_path && dup2(open(o.stdout_path, O_WRONLY), 1) < 0)
        _exit(124);
    for (const char* name : outputs) {
        for (int k = 0; k < std::max(o.leftovers, o.links_at_temporaries ? 1 : 0); ++k) {
            std::string temporary = ".";
            temporary.append(name).append(".dsp_init_tables-").append(std::to_string(k));
            temporary.append(k % 2 ? ".old" : ".tmp");
            if (o.links_at_temporaries && symlink("../target", temporary.c_str()) != 0)
                _exit(125);
            if (!o.links_at_temporaries && !(std::ofstream(temporary) << "leftover"))
                _exit(125);
        }
    }
    if (o.faults) {
        // The loader splits LD_PRELOAD at spaces and colons: the shim is
        // named alone and found in its folder, whatever that folder's name.
        setenv("LD_LIBRARY_PATH", FAULT_SHIM_DIR, 1);
        setenv("LD_PRELOAD", FAULT_SHIM_NAME, 1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
        setenv("DSP_FAULTS", o.faults, 1);
    }
    if (o.file_size_limit != RLIM_INFINITY) {
        // The soft limit only: a user other than root cannot raise the
        // hard one again, and need not.
        rlimit limit = {};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = o.file_size_limit;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(122);
    }
    const rlimit files = {o.open_files, o.open_files};
    if (o.open_files != 0 && setrlimit(RLIMIT_NOFILE, &files) != 0)
        _exit(122);
    if (o.as_user != 0 &&
        (setgroups(0, nullptr) != 0 || setgid(o.as_user) != 0 || setuid(o.as_user) != 0))
        _exit(126);
    const rlimit no_core = {0, 0}; // SIGQUIT's default action writes none here
    if (setrlimit(RLIMIT_CORE, &no_core) != 0)
        _exit(122);
    if (o.ignore_sigterm)
        signal(SIGTERM, SIG_IGN);
    std::vector<char*> argv = {const_cast<char*>("dsp_init_tables")};
    for (const std::string& a : o.args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (o.as_user != 0)
        fexecve(program_for_any_user(), argv.data(), environ);
    else
        execv(o.faults ? DSP_INIT_TABLES_DYNAMIC_EXE : DSP_INIT_TABLES_EXE, argv.data());
    _exit(123);
}

// Starts the program in directory d, its output to d/../out.txt and err.txt.
// In a new PID namespace, the child started is the namespace's parent, which
// passes on how the program (PID 1 there) ended.
pid_t start_in(const fs::path& d, const run_options& o = {})
{
    const std::string out = (d.parent_path() / "out.txt").string();
    const std::string err = (d.parent_path() / "err.txt").string();
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd_out = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int fd_err = open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd_out < 0 || fd_err < 0 || dup2(fd_out, 1) < 0 || dup2(fd_err, 2) < 0 ||
            close(fd_out) != 0 || close(fd_err) != 0 || chdir(d.c_str()) != 0)
            _exit(120);
        if (!o.pid_namespace)
            become_program(d, o);
        if (unshare(CLONE_NEWPID) != 0)
            _exit(127);
        const pid_t init = fork();
        if (init == 0)
            become_program(d, o);
        // It holds no descriptor of the test's, such as a lock the test
        // lets go of while the program waits for it.
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        int status = 0;
        waitpid(init, &status, 0);
        if (WIFSIGNALED(status)) {
            signal(WTERMSIG(status), SIG_DFL);
            raise(WTERMSIG(status));
        }
        _exit(WEXITSTATUS(status));
    }
    return pid;
}

// A run's end, as one number: its exit status, or killed_by(n) when signal
// n ended it, so that death by SIGTERM is never taken for exit status 143.
constexpr int killed_by(int signal_number) { return 1000 + signal_number; }

int wait_for(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : killed_by(WTERMSIG(status));
}

// Waits at most seconds for the run; a run still going then is a hang,
// ended by SIGKILL and given as -1.
int wait_at_most(pid_t pid, int seconds)
{
    for (int k = 0; k < seconds * 100; ++k) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : killed_by(WTERMSIG(status));
        usleep(10000);
    }
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    wait_for(pid);
    return -1;
}

int run_in(const fs::path& d, const run_options& o = {}) { return wait_at_most(start_in(d, o), 60); }

// What a run says once it has waited about a second for another in folder.
std::string waiting_message(const std::string& folder = ".")
{
    return "dsp_init_tables: waiting for another run in " + folder + " to finish\n";
}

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

    // The eight files a correct run writes: those of the run CTest makes
    // once for all these tests, and checks against the pinned digests
    // (REFERENCE_SET_DIR), or, where this program runs without it, made
    // once in "want".
    std::string wanted(const char* name)
    {
        const fs::path shared = REFERENCE_SET_DIR;
        static std::map<std::string, std::string> cache; // each shared file read once
        if (std::all_of(std::begin(outputs), std::end(outputs),
                        [&](const char* n) { return fs::is_regular_file(shared / n); })) {
            auto [at, added] = cache.try_emplace(name);
            if (added)
                at->second = read_file(shared / name);
            return at->second;
        }
        if (!fs::exists(dir / "want")) {
            fs::create_directory(dir / "want");
            EXPECT_EQ(run_in(dir / "want"), 0);
        }
        return read_file(dir / "want" / name);
    }
    void expect_correct_outputs_only()
    {
        for (const char* name : outputs)
            EXPECT_TRUE(file_holds(work / name, wanted(name))) << name;
        EXPECT_EQ(count_entries(work), 8); // no temporary left
    }
};

TEST_F(ProgramRun, WritesEightFilesSilentlyAndRepeatably)
{
    ASSERT_EQ(run_in(work), 0);
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(errors(), "");
    EXPECT_EQ(fs::file_size(work / "tpb0.dmp"), 1081344u);
    expect_correct_outputs_only(); // another run gave the same bytes
}

// Inode and modification time of each output in d.
std::vector<std::pair<ino_t, std::int64_t>> identities_in(const fs::path& d)
{
    std::vector<std::pair<ino_t, std::int64_t>> ids;
    for (const char* name : outputs) {
        struct stat st = {};
        stat((d / name).c_str(), &st);
        ids.emplace_back(st.st_ino, std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec);
    }
    return ids;
}

// A file that already holds its bytes is left alone: same inode, same
// time stamp; a changed one among them is replaced, the rest stay.
TEST_F(ProgramRun, OnlyFilesThatChangeAreWritten)
{
    ASSERT_EQ(run_in(work), 0);
    const auto first = identities_in(work);
    usleep(20000);
    ASSERT_EQ(run_in(work), 0);
    EXPECT_EQ(identities_in(work), first);
    std::string changed = wanted("tpbp0.dmp");
    changed[100] ^= 1;
    std::ofstream(work / "tpbp0.dmp", std::ios::binary) << changed; // the same inode, rewritten
    std::ofstream(work / "dsp_init_tpmb0.inc", std::ios::binary | std::ios::app) << "\n"; // longer
    const auto edited = identities_in(work);
    usleep(20000);
    ASSERT_EQ(run_in(work), 0);
    const auto after = identities_in(work);
    for (int k = 0; k < 8; ++k) {
        const bool rewritten = k == 3 || k == 4;
        EXPECT_EQ(after[k] == edited[k], !rewritten) << outputs[k];
    }
    EXPECT_EQ(errors(), "");
    expect_correct_outputs_only();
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

// A failed, interrupted or hostile run: its exit status, what it printed,
// and what the folder holds afterwards, byte for byte, with no other file.
enum class afterwards { old_set, nothing, new_set };

// What a hostile folder holds at one output name.
enum class hostile {
    directory,
    fifo,
    // in a sticky folder, the run by one user, the entry of another's:
    others_fifo,
    others_link_to_dev_zero,
    unreadable_file, // the run's own bytes, mode 000
    link_to_current_file, // a link to a file, outside, of the run's own bytes
    crlf_file, // the run's own bytes, a CR before each LF (git's core.autocrlf)
};

// The users of the sticky-folder cases: the one who runs, and another.
constexpr uid_t runner = 12345, other_user = 23456;

struct fault_case {
    const char* what;
    run_options options;
    const char* blocked;   // output name the hostile entry takes, or null
    bool old_files;        // each output name holds "old <name>" before the run
    int status;            // exit status, or killed_by(n)
    const char* message;   // stderr, without its line end ("" for none)
    afterwards after;
    hostile entry = hostile::directory; // what stands at blocked
    bool new_files = false;   // the names hold the run's own bytes before it
    int long_directory = 0;   // if not 0, the run writes (-o) into a folder of
                              // a path this long, which the rest is about
    const char* message_if_linkable = nullptr; // the message where any file
                                               // may be hard-linked
    int current = 0; // the first outputs hold the run's own bytes already
};

void PrintTo(const fault_case& c, std::ostream* os) { *os << c.what; }

class FailedRun : public ProgramRun, public ::testing::WithParamInterface<fault_case> {
protected:
    // A folder below work whose absolute path is length characters long.
    fs::path long_folder(int length)
    {
        fs::path p = fs::absolute(work);
        while (static_cast<int>(p.string().size()) < length) {
            const int left = length - static_cast<int>(p.string().size()) - 1;
            p /= std::string(std::min(left < 1 ? 1 : left, 200), 'd');
        }
        fs::create_directories(p);
        return p;
    }

    // Puts the hostile entry at name in folder d.
    void plant(const fs::path& d, const char* name, hostile entry)
    {
        const fs::path at = d / name;
        fs::remove(at);
        switch (entry) {
        case hostile::directory:
            fs::create_directory(at);
            break;
        case hostile::fifo:
        case hostile::others_fifo:
            ASSERT_EQ(mkfifo(at.c_str(), 0666), 0);
            break;
        case hostile::others_link_to_dev_zero:
            fs::create_symlink("/dev/zero", at);
            break;
        case hostile::link_to_current_file:
            std::ofstream(dir / "linked", std::ios::binary) << wanted(name);
            fs::create_symlink(dir / "linked", at);
            break;
        case hostile::unreadable_file:
            std::ofstream(at, std::ios::binary) << wanted(name);
            fs::permissions(at, fs::perms::none);
            break;
        case hostile::crlf_file: {
            std::ofstream crlf(at, std::ios::binary);
            for (const char byte : wanted(name))
                crlf << (byte == '\n' ? "\r\n" : std::string(1, byte));
            break;
        }
        }
        if (entry == hostile::others_fifo || entry == hostile::others_link_to_dev_zero) {
            // A shared sticky folder: the runner's files, the other's entry.
            fs::permissions(d, fs::perms::all | fs::perms::sticky_bit);
            for (const auto& e : fs::directory_iterator(d))
                ASSERT_EQ(lchown(e.path().c_str(), runner, runner), 0);
            ASSERT_EQ(lchown(at.c_str(), other_user, other_user), 0);
        }
    }
};

TEST_P(FailedRun, LeavesOldOrNew)
{
    const fault_case& c = GetParam();
    if (const std::string refused = what_the_system_refuses(c.options); !refused.empty())
        GTEST_SKIP() << refused;
    run_options options = c.options;
    const fs::path d = c.long_directory ? long_folder(c.long_directory) : work;
    if (c.long_directory) {
        options.args.push_back("-o");
        options.args.push_back(d.string());
    }
    // What each name holds before the run, and afterwards when it fails.
    auto old_content = [&](int k) {
        return k < c.current ? wanted(outputs[k]) : std::string("old ") + outputs[k];
    };
    for (int k = 0; k < 8; ++k) {
        if (c.old_files)
            std::ofstream(d / outputs[k], std::ios::binary) << old_content(k);
        if (c.new_files)
            std::ofstream(d / outputs[k], std::ios::binary) << wanted(outputs[k]);
    }
    if (c.options.as_user != 0) {
        // The other user reads and lists what root made here, whatever the
        // umask: the modes are set, not inherited.
        fs::permissions(d, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
        for (const auto& e : fs::directory_iterator(d))
            fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write |
                                          fs::perms::group_read | fs::perms::others_read);
    }
    fs::file_status special;
    if (c.blocked) {
        plant(d, c.blocked, c.entry);
        special = fs::symlink_status(d / c.blocked);
    }
    EXPECT_EQ(run_in(work, options), c.status);
    EXPECT_EQ(printed(), "");
    const bool linkable = read_file("/proc/sys/fs/protected_hardlinks") != "1\n";
    const char* message = linkable && c.message_if_linkable ? c.message_if_linkable : c.message;
    EXPECT_EQ(errors(), *message ? std::string(message) + "\n" : "");
    int files = 0;
    for (int k = 0; k < 8; ++k) {
        const char* name = outputs[k];
        if (c.blocked && std::string(name) == c.blocked) {
            const fs::file_status now = fs::symlink_status(d / name);
            EXPECT_EQ(now.type(), special.type()) << name;
            EXPECT_EQ(now.permissions(), special.permissions()) << name;
            ++files;
        } else if (c.after == afterwards::old_set) {
            EXPECT_EQ(read_file(d / name), old_content(k)) << name;
            ++files;
        } else if (c.after == afterwards::new_set) {
            EXPECT_TRUE(file_holds(d / name, wanted(name))) << name;
            ++files;
        }
    }
    if (c.blocked && std::none_of(std::begin(outputs), std::end(outputs),
                                  [&](const char* name) { return std::string(name) == c.blocked; })) {
        EXPECT_EQ(fs::symlink_status(d / c.blocked).type(), special.type()) << c.blocked;
        ++files;
    }
    EXPECT_EQ(count_entries(d), files); // no temporary or backup left
}

const afterwards old_set = afterwards::old_set;

const fault_case fault_cases[] = {
    fault_case{"directory_first", {}, "dsp_init_tpb0.inc", true, 1,
               "dsp_init_tables: cannot replace dsp_init_tpb0.inc: Is a directory", old_set},
    fault_case{"directory_middle", {}, "tpbp0.dmp", true, 1,
               "dsp_init_tables: cannot replace tpbp0.dmp: Is a directory", old_set},
    fault_case{"directory_last", {}, "tpmbp0.dmp", true, 1,
               "dsp_init_tables: cannot replace tpmbp0.dmp: Is a directory", old_set},
    fault_case{"file_size_limit", {.file_size_limit = 500000}, nullptr, true, 1,
               "dsp_init_tables: cannot write tpb0.dmp: File too large", old_set},
    // one byte short of a dump: every include file is complete, and
    // the very last row of the first dump fails
    fault_case{"file_size_limit_last_row", {.file_size_limit = 1081343}, nullptr, true, 1,
               "dsp_init_tables: cannot write tpb0.dmp: File too large", old_set},
    fault_case{"move_2_fails", {.faults = "rename@2=EIO"}, nullptr, true, 1,
               "dsp_init_tables: cannot replace tpb0.dmp: Input/output error", old_set},
    fault_case{"move_5_fails", {.faults = "rename@5=EIO"}, nullptr, true, 1,
               "dsp_init_tables: cannot replace dsp_init_tpmb0.inc: Input/output error", old_set},
    fault_case{"move_8_fails", {.faults = "rename@8=EIO"}, nullptr, true, 1,
               "dsp_init_tables: cannot replace tpmbp0.dmp: Input/output error", old_set},
    // current files are left alone: the moves are of the other four
    fault_case{"move_2_fails_four_current", {.faults = "rename@2=EIO"}, nullptr, true, 1,
               "dsp_init_tables: cannot replace tpmb0.dmp: Input/output error", old_set,
               hostile::directory, false, 0, nullptr, 4},
    fault_case{"directory_three_current", {}, "tpmbp0.dmp", true, 1,
               "dsp_init_tables: cannot replace tpmbp0.dmp: Is a directory", old_set,
               hostile::directory, false, 0, nullptr, 3},
    fault_case{"sigterm_while_writing_two_current", {.faults = "open@3=SIGTERM"}, nullptr,
               true, killed_by(SIGTERM), "", old_set, hostile::directory, false, 0, nullptr, 2},
    fault_case{"move_5_fails_in_an_empty_folder", {.faults = "rename@5=EIO"}, nullptr, false, 1,
               "dsp_init_tables: cannot replace dsp_init_tpmb0.inc: Input/output error",
               afterwards::nothing},
    // where no hard link can be made the old files are renamed aside
    // (without replacing: renameat2), then the fifth move fails
    fault_case{"move_5_fails_without_links", {.faults = "linkat@0=EPERM;rename@5=EIO"}, nullptr,
               true, 1, "dsp_init_tables: cannot replace dsp_init_tpmb0.inc: Input/output error",
               old_set},
    fault_case{"sigterm_while_writing", {.faults = "open@3=SIGTERM"}, nullptr, true,
               killed_by(SIGTERM), "", old_set},
    fault_case{"sigint_while_writing", {.faults = "open@8=SIGINT"}, nullptr, true,
               killed_by(SIGINT), "", old_set},
    fault_case{"sighup_while_writing", {.faults = "open@5=SIGHUP"}, nullptr, true,
               killed_by(SIGHUP), "", old_set},
    fault_case{"sigquit_while_writing", {.faults = "open@6=SIGQUIT"}, nullptr, true,
               killed_by(SIGQUIT), "", old_set},
    // the commit finishes first, then the signal ends the run
    fault_case{"sigterm_while_moving", {.faults = "rename@4=SIGTERM"}, nullptr, true,
               killed_by(SIGTERM), "", afterwards::new_set},
    fault_case{"stderr_closed", {.closed_stderr = true}, "tpbp0.dmp", true, 1, "", old_set},
    // SIGTERM ignored by whoever started the run stays ignored
    fault_case{"sigterm_ignored_by_nohup", {.faults = "open@3=SIGTERM", .ignore_sigterm = true}, nullptr, true, 0, "",
               afterwards::new_set},
    // as PID 1 the default action of SIGTERM does nothing: the run
    // exits as the signal would have ended it, after the clean-up
    fault_case{"sigterm_as_pid_1", {.faults = "open@3=SIGTERM", .pid_namespace = true}, nullptr, true, 128 + SIGTERM, "",
               old_set},
    // files at the run's own names, of a dead run: swept, never in the
    // way (a backup whose name holds a file is removed)
    fault_case{"leftovers_of_a_dead_run", {.leftovers = 3}, nullptr, true,
               0, "", afterwards::new_set},
    // the user's folder at a run's first temporary name: the next is taken
    fault_case{"directory_at_a_temporary_name", {}, ".dsp_init_tpbp0.inc.dsp_init_tables-0.tmp", true, 0,
               "", afterwards::new_set},
    fault_case{"fifo", {}, "tpbp0.dmp", true, 1,
               "dsp_init_tables: cannot replace tpbp0.dmp: it is a FIFO, a device or a socket",
               old_set, hostile::fifo},
    fault_case{"others_fifo_sticky", {.as_user = runner}, "tpbp0.dmp", true, 1,
               "dsp_init_tables: cannot replace tpbp0.dmp: it is a FIFO, a device or a socket",
               old_set, hostile::others_fifo},
    fault_case{"others_link_to_dev_zero_sticky", {.as_user = runner}, "tpb0.dmp", true, 1,
               "dsp_init_tables: cannot keep the old tpb0.dmp: Operation not permitted",
               old_set, hostile::others_link_to_dev_zero, false, 0,
               "dsp_init_tables: cannot replace tpb0.dmp: Operation not permitted"},
    fault_case{"check_with_a_fifo", {.args = {"--check"}}, "tpbp0.dmp", false, 1,
               "dsp_init_tables: tpbp0.dmp is not a regular file", afterwards::new_set,
               hostile::fifo, true},
    // a run replaces a link: a check never takes one for current
    fault_case{"check_with_a_link_to_a_current_file", {.args = {"--check"}}, "tpb0.dmp", false, 1,
               "dsp_init_tables: tpb0.dmp is not a regular file", afterwards::new_set,
               hostile::link_to_current_file, true},
    fault_case{"check_with_an_unreadable_file", {.args = {"--check"}, .as_user = runner}, "tpmb0.dmp", false, 1,
               "dsp_init_tables: cannot read tpmb0.dmp: Permission denied", afterwards::new_set,
               hostile::unreadable_file, true},
    // git's core.autocrlf=true without the README's .gitattributes lines
    fault_case{"check_with_crlf_line_ends", {.args = {"--check"}}, "dsp_init_tpbp0.inc", false, 1,
               "dsp_init_tables: dsp_init_tpbp0.inc differs only in its line ends (CR LF in place of LF)",
               afterwards::new_set, hostile::crlf_file, true},
    fault_case{"output_folder_of_300_characters", {}, nullptr, true, 0, "",
               afterwards::new_set, hostile::directory, false, 300},
    fault_case{"output_folder_of_1000_characters", {}, nullptr, true, 0, "",
               afterwards::new_set, hostile::directory, false, 1000},
    fault_case{"output_folder_of_3000_characters", {}, nullptr, true, 0, "",
               afterwards::new_set, hostile::directory, false, 3000},
    fault_case{"check_in_a_3000_character_folder", {.args = {"--check"}}, nullptr, false, 0,
               "", afterwards::new_set, hostile::directory, true, 3000}};

INSTANTIATE_TEST_SUITE_P(Faults, FailedRun, ::testing::ValuesIn(fault_cases),
                         [](const auto& info) { return std::string(info.param.what); });

// The same signal twice, back to back, as timeout, supervisors and CI
// runners send it (to the process, then to its group), or two different
// ones, at many instants of a run: it ends by the signal, and the folder
// holds all old or all new files, nothing else.
TEST_F(ProgramRun, TwoSignalsAtAnyInstantLeaveAllOldOrAllNew)
{
    const int pairs[3][2] = {{SIGTERM, SIGTERM}, {SIGINT, SIGINT}, {SIGTERM, SIGINT}};
    for (int k = 0; k < 45; ++k) {
        for (const char* name : outputs)
            std::ofstream(work / name, std::ios::binary) << "old " << name;
        const int* pair = pairs[k % 3];
        const pid_t pid = start_in(work);
        usleep(static_cast<useconds_t>(250 * (k / 3)));
        kill(pid, pair[0]);
        kill(-pid, pair[1]);
        const int status = wait_at_most(pid, 60);
        EXPECT_TRUE(status == killed_by(pair[0]) || status == killed_by(pair[1]) || status == 0)
            << "instant " << k << ": " << status;
        const bool all_new = file_holds(work / outputs[0], wanted(outputs[0]));
        for (const char* name : outputs)
            EXPECT_EQ(read_file(work / name), all_new ? wanted(name) : std::string("old ") + name)
                << "instant " << k << ": " << name;
        ASSERT_EQ(count_entries(work), 8) << "instant " << k << ": files left behind";
    }
    EXPECT_EQ(errors(), "");
}

// Runs killed by SIGKILL at any instant leave their files; the next run
// removes them, and its own set is complete, with nothing else beside it.
TEST_F(ProgramRun, LeftoversOfKilledRunsDoNotAccumulate)
{
    for (int k = 0; k < 20; ++k) {
        const pid_t pid = start_in(work);
        usleep(static_cast<useconds_t>(500 * k));
        kill(pid, SIGKILL);
        wait_for(pid);
    }
    ASSERT_EQ(run_in(work), 0);
    EXPECT_EQ(errors(), "");
    expect_correct_outputs_only();
}

// Any signal that ends a process by default, arriving at any move of the
// commit, waits for the commit's end: the set is all new, nothing of the
// run's own is left, and the run ends by that signal.
TEST_F(ProgramRun, ASignalDuringTheCommitWaitsForItsEnd)
{
    std::vector<std::string> want;
    for (const char* name : outputs)
        want.push_back(wanted(name));
    for (const char* signal : ending_signals) {
        for (int move = 1; move <= 8; ++move) {
            const std::string trace = std::string(signal) + " at move " + std::to_string(move);
            for (const char* name : outputs)
                std::ofstream(work / name, std::ios::binary) << "old " << name;
            const std::string faults = "rename@" + std::to_string(move) + "=" + signal;
            EXPECT_EQ(run_in(work, {.faults = faults.c_str()}), killed_by(signal_number(signal))) << trace;
            for (std::size_t k = 0; k < outputs.size(); ++k)
                EXPECT_TRUE(file_holds(work / outputs[k], want[k])) << trace << ": " << outputs[k];
            EXPECT_EQ(count_entries(work), 8) << trace;
        }
    }
    EXPECT_EQ(errors(), "");
}

// Runs at once into one folder take turns: none takes a live run's files
// for leftovers, all succeed, and the set is whole.  A run may say that it
// waits (on a loaded machine a turn can take over a second); nothing else.
TEST_F(ProgramRun, RunsAtOnceTakeTurnsAndAllSucceed)
{
    std::vector<pid_t> runs;
    for (int k = 0; k < 12; ++k)
        runs.push_back(start_in(work));
    for (pid_t pid : runs)
        EXPECT_EQ(wait_at_most(pid, 60), 0);
    std::string said = errors();
    const std::string waiting = waiting_message();
    for (std::size_t at; (at = said.find(waiting)) != std::string::npos;)
        said.erase(at, waiting.size());
    EXPECT_EQ(said, "");
    expect_correct_outputs_only();
}

// After a run killed during its commit, the next run gives back only what
// the dead run took away: a file renamed aside goes back to its empty name;
// a file the dead run only linked, whose name someone has emptied since,
// stays gone.
TEST_F(ProgramRun, TheNextRunGivesBackOnlyWhatAKilledRunTookAway)
{
    const struct {
        const char* what;
        std::vector<std::string> first_args;
        const char* faults;
        const char* deleted; // by the user between the runs, or null
        std::vector<std::string> next_args;
        const char* kept; // the name that must hold its old file afterwards, or null
    } cases[] = {
        {"linked_header_deleted", {"--header"}, "rename@1=SIGKILL", "dsp_init_tables.h", {}, nullptr},
        {"linked_dump_deleted", {}, "rename@1=SIGKILL", "tpb0.dmp", {"--no-dumps"}, nullptr},
        // no hard links: the first two files renamed aside when the run dies
        {"renamed_aside_given_back", {}, "linkat@0=EPERM;rename@1=SIGKILL", nullptr, {"--no-dumps"},
         "tpb0.dmp"},
    };
    for (const auto& c : cases) {
        fs::remove_all(work);
        fs::create_directory(work);
        for (const char* name : output_names)
            if (name != nullptr)
                std::ofstream(work / name, std::ios::binary) << "old " << name;
        run_options o = {.args = c.first_args, .faults = c.faults};
        ASSERT_EQ(run_in(work, o), killed_by(SIGKILL)) << c.what;
        if (c.deleted)
            fs::remove(work / c.deleted);
        ASSERT_EQ(run_in(work, {.args = c.next_args}), 0) << c.what;
        if (c.deleted) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(work / c.deleted))) << c.what;
        }
        if (c.kept) {
            EXPECT_EQ(read_file(work / c.kept), std::string("old ") + c.kept) << c.what;
        }
        // nothing of the dead run's is left
        int names = 0;
        for (const char* name : output_names)
            names += name != nullptr && fs::exists(fs::symlink_status(work / name));
        EXPECT_EQ(count_entries(work), names) << c.what;
    }
}

// A put-back that fails too is reported, and the old file is kept aside.
TEST_F(ProgramRun, AFailedPutBackNamesWhereTheOldFileIs)
{
    for (const char* name : outputs)
        std::ofstream(work / name, std::ios::binary) << "old " << name;
    // the 5th move fails, then the 6th, the put-back of the 4th (tpbp0.dmp)
    const pid_t pid = start_in(work, {.faults = "rename@5,6=EIO"});
    const std::string backup = ".tpbp0.dmp.dsp_init_tables-0.link";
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
    for (const char* name : outputs)
        std::ofstream(work / name, std::ios::binary) << "old " << name;
    std::ofstream(dir / "mounted", std::ios::binary) << "old tpbp0.dmp";
    // The system calls themselves, not a shell: any folder name will do.
    const fs::path target = work / "tpbp0.dmp";
    if (mount((dir / "mounted").c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "this machine allows no bind mount here: " << std::strerror(errno);
    const int status = run_in(work);
    EXPECT_EQ(umount2(target.c_str(), 0), 0) << std::strerror(errno);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(errors(), "dsp_init_tables: cannot keep the old tpbp0.dmp: Device or resource busy\n");
    for (const char* name : outputs)
        EXPECT_EQ(read_file(work / name), std::string("old ") + name) << name;
    EXPECT_EQ(count_entries(work), 8);
}

// A link planted at a temporary's name is never followed: a dead run's, it
// is swept.
TEST_F(ProgramRun, ALinkAtATemporaryNameIsNeverFollowed)
{
    std::ofstream(dir / "target", std::ios::binary) << "not to be written";
    ASSERT_EQ(run_in(work, {.links_at_temporaries = true}), 0);
    EXPECT_EQ(read_file(dir / "target"), "not to be written");
    for (const char* name : outputs)
        EXPECT_TRUE(file_holds(work / name, wanted(name))) << name;
    EXPECT_EQ(count_entries(work), 8);
}

TEST_F(ProgramRun, ARemovedWorkingDirectoryIsReported)
{
    EXPECT_EQ(run_in(work, {.remove_directory = true}), 1);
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
    const char* stdout_path = nullptr; // see run_options
    bool dumps = true; // the dumps are among the files
};

void PrintTo(const command_case& c, std::ostream* os) { *os << c.what; }

class CommandLine : public ProgramRun, public ::testing::WithParamInterface<command_case> {};

TEST_P(CommandLine, Runs)
{
    const command_case& c = GetParam();
    fs::create_directory(work / "out");
    run_options o;
    o.args = c.args;
    o.stdout_path = c.stdout_path;
    EXPECT_EQ(run_in(work, o), c.status);
    std::string out = printed();
    if (c.args.size() == 1 && (c.args[0] == "--help" || c.args[0] == "-h"))
        out = out.substr(0, out.find('\n') + 1); // the usage line; the rest is prose
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(errors(), c.err);
    const int files = (c.dumps ? 8 : 4) + c.header;
    const int in_work = c.where && *c.where == '\0' ? files : 0;
    const int in_out = c.where && *c.where != '\0' ? files : 0;
    EXPECT_EQ(count_entries(work), 1 + in_work);
    EXPECT_EQ(count_entries(work / "out"), in_out);
    if (c.where) {
        for (const char* name : outputs)
            if (c.dumps || std::string(name).find(".inc") != std::string::npos) {
                EXPECT_TRUE(file_holds(work / c.where / name, wanted(name))) << name;
            }
    }
}

const command_case command_cases[] = {
    command_case{"no_arguments", {}, 0, "", "", "", false},
    command_case{"help", {"--help"}, 0, "Usage: dsp_init_tables [options]\n", "", nullptr, false},
    command_case{"h", {"-h"}, 0, "Usage: dsp_init_tables [options]\n", "", nullptr, false},
    command_case{"version", {"--version"}, 0,
                 "dsp_init_tables " DSP_INIT_TABLES_VERSION "\n"
                 "Copyright (C) 2026 The dsp_init_tables authors\n"
                 "License MIT: <https://opensource.org/licenses/MIT>.\n"
                 "This is free software: you are free to change and redistribute it.\n"
                 "There is NO WARRANTY, to the extent permitted by law.\n",
                 "", nullptr, false},
    command_case{"no_dumps", {"--no-dumps"}, 0, "", "", "", false, nullptr, false},
    command_case{"no_dumps_header_elsewhere", {"--no-dumps", "--header", "-o", "out"}, 0, "", "",
                 "out", true, nullptr, false},
    command_case{"o", {"-o", "out"}, 0, "", "", "out", false},
    command_case{"output_dir", {"--output-dir", "out"}, 0, "", "", "out", false},
    command_case{"output_dir_equals", {"--output-dir=out/"}, 0, "", "", "out", false},
    command_case{"header", {"--header"}, 0, "", "", "", true},
    command_case{"header_elsewhere", {"--header", "-o", "out"}, 0, "", "", "out", true},
    command_case{"missing_output_dir", {"-o", "nowhere"}, 1, "",
                 "dsp_init_tables: cannot use the output directory nowhere: No such file or directory\n",
                 nullptr, false},
    command_case{"output_dir_not_a_directory", {"-o", "/dev/null"}, 1, "",
                 "dsp_init_tables: cannot use the output directory /dev/null: Not a directory\n",
                 nullptr, false},
    command_case{"check_output_dir_not_a_directory", {"--check", "-o", "/dev/null"}, 1, "",
                 "dsp_init_tables: cannot use the output directory /dev/null: Not a directory\n",
                 nullptr, false},
    command_case{"help_with_a_value", {"--help=x"}, 2, "",
                 "dsp_init_tables: option '--help' takes no value (try --help)\n", nullptr, false},
    command_case{"o_without_directory", {"-o"}, 2, "",
                 "dsp_init_tables: option '-o' needs a directory (try --help)\n", nullptr, false},
    // an unset makefile variable: never the current directory
    command_case{"o_empty", {"-o", ""}, 2, "",
                 "dsp_init_tables: option '-o' needs a directory, not an empty one (try --help)\n",
                 nullptr, false},
    command_case{"output_dir_equals_empty", {"--output-dir="}, 2, "",
                 "dsp_init_tables: option '--output-dir' needs a directory, not an empty one (try "
                 "--help)\n",
                 nullptr, false},
    command_case{"version_to_a_full_stdout", {"--version"}, 1, "",
                 "dsp_init_tables: write error: No space left on device\n", nullptr, false,
                 "/dev/full"},
    command_case{"help_to_a_closed_stdout", {"--help"}, 1, "",
                 "dsp_init_tables: write error: Bad file descriptor\n", nullptr, false, ""},
    command_case{"unknown_option", {"--bogus"}, 2, "",
                 "dsp_init_tables: unknown argument '--bogus' (try --help)\n", nullptr, false},
    command_case{"misspelt_option", {"--ouptut-dir=out"}, 2, "",
                 "dsp_init_tables: unknown argument '--ouptut-dir=out' (try --help)\n", nullptr, false},
    command_case{"stray_operand", {"--header", "tables"}, 2, "",
                 "dsp_init_tables: unknown argument 'tables' (try --help)\n", nullptr, false}};

INSTANTIATE_TEST_SUITE_P(Commands, CommandLine, ::testing::ValuesIn(command_cases),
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

// A run in the other layout into a folder of the first: the first's
// include files stay as they were, and the run says so; the dumps, the same
// in both, stay too; the header now declares the new layout.
TEST_F(ProgramRun, TheOtherLayoutLeavesTheFirstsIncludeFilesAndSaysSo)
{
    const std::string left = " is of the int layout, which this run did not write: left as it was\n";
    const std::string not_compared = " is of the int layout, which this check does not compare (--layout=int does)\n";
    run_options o = {.args = {"--header"}};
    ASSERT_EQ(run_in(work, o), 0);
    const auto before = times_in(work);
    usleep(20000);
    o.args = {"--header", "--layout=compact"};
    ASSERT_EQ(run_in(work, o), 0);
    EXPECT_EQ(errors(), "dsp_init_tables: dsp_init_tpb0.inc" + left + "dsp_init_tables: dsp_init_tpbp0.inc" + left +
                            "dsp_init_tables: dsp_init_tpmb0.inc" + left + "dsp_init_tables: dsp_init_tpmbp0.inc" +
                            left);
    auto after = times_in(work);
    ASSERT_EQ(after.size(), 13u);
    // all but the header as they were, and the compact layout's four
    std::erase_if(after, [&](const auto& entry) {
        return entry.first == "dsp_init_tables.h" || entry.first.starts_with("dsp_compact_");
    });
    std::vector expected = before;
    std::erase_if(expected, [](const auto& entry) { return entry.first == "dsp_init_tables.h"; });
    EXPECT_EQ(after, expected);
    EXPECT_NE(read_file(work / "dsp_init_tables.h").find("#define DSP_INIT_TABLES_COMPACT 1\n"), std::string::npos);
    // each layout's check compares its own files, and names the other's,
    // passing or not: the header is the compact one's
    fs::remove(dir / "err.txt");
    o.args = {"--check", "--header", "--layout=compact"};
    EXPECT_EQ(run_in(work, o), 0);
    o.args = {"--check", "--header"};
    EXPECT_EQ(run_in(work, o), 1);
    const std::string compared = " is of the compact layout, which this check does not compare (--layout=compact "
                                 "does)\n";
    EXPECT_EQ(errors(), "dsp_init_tables: dsp_init_tpb0.inc" + not_compared + "dsp_init_tables: dsp_init_tpbp0.inc" +
                            not_compared + "dsp_init_tables: dsp_init_tpmb0.inc" + not_compared +
                            "dsp_init_tables: dsp_init_tpmbp0.inc" + not_compared +
                            "dsp_init_tables: dsp_init_tables.h differs\n"
                            "dsp_init_tables: dsp_compact_tpb0.inc" + compared +
                            "dsp_init_tables: dsp_compact_tpbp0.inc" + compared +
                            "dsp_init_tables: dsp_compact_tpmb0.inc" + compared +
                            "dsp_init_tables: dsp_compact_tpmbp0.inc" + compared);
}

// The other layout's include files are named whatever the names hold: a
// link (to a file, or to nothing), a folder; each left as it was.
TEST_F(ProgramRun, TheOtherLayoutsNamesAreSaidWhateverTheyHold)
{
    std::ofstream(dir / "target.inc") << "x";
    std::error_code error;
    fs::create_symlink(dir / "target.inc", work / "dsp_compact_tpb0.inc", error);
    if (error)
        GTEST_SKIP() << "no symbolic link can be made here: " << error.message();
    fs::create_symlink(dir / "nothing.inc", work / "dsp_compact_tpbp0.inc");
    fs::create_directory(work / "dsp_compact_tpmbp0.inc");
    const std::string left = " is of the compact layout, which this run did not write: left as it was\n";
    ASSERT_EQ(run_in(work), 0);
    EXPECT_EQ(errors(), "dsp_init_tables: dsp_compact_tpb0.inc" + left + "dsp_init_tables: dsp_compact_tpbp0.inc" +
                            left + "dsp_init_tables: dsp_compact_tpmbp0.inc" + left);
    EXPECT_TRUE(fs::is_symlink(work / "dsp_compact_tpb0.inc"));
    EXPECT_TRUE(fs::is_symlink(work / "dsp_compact_tpbp0.inc"));
    EXPECT_TRUE(fs::is_directory(work / "dsp_compact_tpmbp0.inc"));
    EXPECT_EQ(read_file(dir / "target.inc"), "x");
}

// A repository that keeps the include files and the header, not the dumps.
TEST_F(ProgramRun, CheckWithoutDumpsComparesTheIncludeFilesAndTheHeaderOnly)
{
    run_options o;
    o.args = {"--no-dumps", "--header"};
    ASSERT_EQ(run_in(work, o), 0);
    EXPECT_EQ(count_entries(work), 5);
    o.args = {"--check", "--no-dumps", "--header"};
    EXPECT_EQ(run_in(work, o), 0);
    EXPECT_EQ(errors(), "");
    o.args = {"--check", "--header"};
    EXPECT_EQ(run_in(work, o), 1);
    EXPECT_EQ(errors(), "dsp_init_tables: tpb0.dmp is missing\n"
                        "dsp_init_tables: tpbp0.dmp is missing\n"
                        "dsp_init_tables: tpmb0.dmp is missing\n"
                        "dsp_init_tables: tpmbp0.dmp is missing\n");
    std::ofstream(work / "dsp_init_tpbp0.inc", std::ios::app) << " ";
    fs::remove(dir / "err.txt"); // errors() reads only what comes next
    o.args = {"--check", "--no-dumps"};
    EXPECT_EQ(run_in(work, o), 1);
    EXPECT_EQ(errors(), "dsp_init_tables: dsp_init_tpbp0.inc differs\n");
    // Another version's header, of the same length: its first lines differ,
    // all after them are the same.
    std::string header = read_file(work / "dsp_init_tables.h");
    const std::size_t at = header.find(DSP_INIT_TABLES_VERSION);
    ASSERT_NE(at, std::string::npos);
    header[at] = header[at] == '9' ? '8' : '9';
    std::ofstream(work / "dsp_init_tables.h", std::ios::binary) << header;
    fs::remove(dir / "err.txt");
    o.args = {"--check", "--no-dumps", "--header"};
    EXPECT_EQ(run_in(work, o), 1);
    EXPECT_EQ(errors(), "dsp_init_tables: dsp_init_tpbp0.inc differs\n"
                        "dsp_init_tables: dsp_init_tables.h differs\n");
    EXPECT_EQ(count_entries(work), 5);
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

// Runs the command (no shell) and gives its exit status, or -1.
int run_command(std::vector<std::string> words)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Through a FUSE mount (bindfs) of a folder, whose lock would hold for that
// mount only, a run and a check are refused, naming the way on; with
// --local-lock the run writes.
TEST_F(ProgramRun, AFolderLockedForOneMountOnlyIsRefused)
{
    const fs::path real = dir / "real";
    fs::create_directory(real);
    if (run_command({"bindfs", real.string(), work.string()}) != 0)
        GTEST_SKIP() << "cannot mount a FUSE folder here: needs bindfs (Debian package bindfs) and /dev/fuse";
    struct unmount {
        fs::path at;
        ~unmount()
        {
            if (run_command({"fusermount", "-u", at.string()}) != 0)
                run_command({"umount", at.string()});
        }
    } mounted{work};
    const std::string refused = "dsp_init_tables: cannot lock the output directory .: its file system (FUSE) locks "
                                "it for this mount only, so a run through another mount would not wait "
                                "(--local-lock to run with such a lock)\n";
    EXPECT_EQ(run_in(work), 1);
    EXPECT_EQ(errors(), refused);
    EXPECT_EQ(count_entries(real), 0);
    fs::remove(dir / "err.txt");
    EXPECT_EQ(run_in(work, {.args = {"--local-lock"}}), 0);
    EXPECT_EQ(errors(), "");
    EXPECT_EQ(count_entries(real), 8);
    EXPECT_EQ(run_in(work, {.args = {"--check"}}), 1);
    EXPECT_EQ(errors(), refused);
    EXPECT_EQ(run_in(work, {.args = {"--check", "--local-lock"}}), 0);
}

// In a folder another user may search but not list (mode 0711), a check by
// that user reads the files by name, without the lock, as no run of the
// user can write there, and says that a killed run's files there cannot be
// seen (one is there), its exit status that of the files; a run of the
// user is refused, changing nothing.
TEST_F(ProgramRun, ACheckReadsAFolderItMayNotList)
{
    const run_options check = {.args = {"--check"}, .as_user = runner};
    if (const std::string refused = what_the_system_refuses(check); !refused.empty())
        GTEST_SKIP() << refused;
    ASSERT_EQ(run_in(work), 0);
    for (const char* name : outputs)
        fs::permissions(work / name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                         fs::perms::others_read);
    std::ofstream(work / ".tpb0.dmp.dsp_init_tables-0.tmp") << "left by a killed run";
    fs::permissions(work, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    EXPECT_EQ(run_in(work, check), 0);
    EXPECT_EQ(errors(), "dsp_init_tables: cannot list the output directory .: Permission denied; files a killed "
                        "run left there, if any, cannot be seen\n");
    fs::remove(work / ".tpb0.dmp.dsp_init_tables-0.tmp");
    fs::remove(dir / "err.txt");
    EXPECT_EQ(run_in(work, {.as_user = runner}), 1);
    EXPECT_EQ(errors(), "dsp_init_tables: cannot lock the output directory .: Permission denied\n");
    // A folder the user may not even search is refused at once.
    fs::permissions(work, fs::perms::owner_all);
    fs::remove(dir / "err.txt");
    EXPECT_EQ(run_in(work, check), 1);
    EXPECT_EQ(errors(), "dsp_init_tables: cannot use the output directory .: Permission denied\n");
    expect_correct_outputs_only();
}

// A check names each file a killed run left beside the outputs, and is not
// content with them; a run sweeps them, and the check is then.  A user's
// files, however alike, are no leftovers.
TEST_F(ProgramRun, CheckNamesWhatAKilledRunLeft)
{
    ASSERT_EQ(run_in(work), 0);
    const char* const left[] = {".tpb0.dmp.dsp_init_tables-0.old", ".dsp_init_tpb0.inc.dsp_init_tables-3.tmp",
                                ".tpbp0.dmp.dsp_init_tables-1.link"};
    for (const char* name : left)
        std::ofstream(work / name) << "left";
    std::ofstream(work / "tpb0.dmp.2024-05.old") << "the user's";
    EXPECT_EQ(run_in(work, {.args = {"--check"}}), 1);
    std::vector<std::string> said;
    std::istringstream lines(errors());
    for (std::string line; std::getline(lines, line);)
        said.push_back(line);
    std::sort(said.begin(), said.end());
    std::vector<std::string> expected;
    for (const char* name : left)
        expected.push_back(left_by_killed_run(name));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(said, expected);
    ASSERT_EQ(run_in(work), 0);
    fs::remove(dir / "err.txt");
    EXPECT_EQ(run_in(work, {.args = {"--check"}}), 0);
    EXPECT_EQ(errors(), "");
    EXPECT_EQ(count_entries(work), 9);
}

// Runs into one folder at once, some of them failing, stopped or
// interrupted: they take turns, so every run's end is its own, and the
// folder ends all old or all new (all new whenever a full run succeeded),
// with no other file.  The first run is held at a call of its (paused by
// the fault shim, or stopped) while it holds the folder's lock; the second
// starts then, and once it says that it waits, the first is let go: no
// step depends on how fast the machine is.
struct concurrent_run {
    const char* faults; // the fault shim's, or null; the first run's holds it
    int status;         // its exit status, or killed_by(n)
    bool check = false; // --check
};

struct concurrency_case {
    const char* what;
    bool stale; // the folder holds "old <name>" first
    concurrent_run runs[2];
    afterwards after;
    int signal_to_second = 0; // sent once it says that it waits
};

void PrintTo(const concurrency_case& c, std::ostream* os) { *os << c.what; }

class ConcurrentRuns : public ProgramRun, public ::testing::WithParamInterface<concurrency_case> {
protected:
    // Fills the folder with "old <name>" files.
    void fill_stale()
    {
        for (const char* name : outputs)
            std::ofstream(work / name, std::ios::binary) << "old " << name;
    }

    // Expects the folder all new, all old ("old <name>") or empty, and
    // nothing else in it.
    void expect_set(afterwards after, const std::string& trace)
    {
        int files = 0;
        for (const char* name : outputs) {
            const bool there = fs::exists(fs::symlink_status(work / name));
            files += there;
            if (after == afterwards::new_set)
                EXPECT_TRUE(file_holds(work / name, wanted(name))) << trace << name;
            else if (after == afterwards::old_set)
                EXPECT_EQ(read_file(work / name), std::string("old ") + name) << trace << name;
            else
                EXPECT_FALSE(there) << trace << name;
        }
        EXPECT_EQ(count_entries(work), files) << trace << "files left beside the set";
    }

    int waiting_messages()
    {
        const std::string text = errors();
        const std::string message = waiting_message();
        int n = 0;
        for (std::size_t at = 0; (at = text.find(message, at)) != std::string::npos; at += message.size())
            ++n;
        return n;
    }
};

TEST_P(ConcurrentRuns, TakeTurns)
{
    const concurrency_case& c = GetParam();
    wanted(outputs[0]);
    if (c.stale)
        fill_stale();
    const std::string pause = (dir / "pause").string();
    setenv("DSP_PAUSE", pause.c_str(), 1); // inherited by the runs
    pid_t pids[2];
    pids[0] = start_in(work, {.args = c.runs[0].check ? std::vector<std::string>{"--check"}
                                                      : std::vector<std::string>{},
                              .faults = c.runs[0].faults});
    // The first run held: paused, or stopped by its own SIGSTOP.
    const bool stops = std::strstr(c.runs[0].faults, "SIGSTOP") != nullptr;
    bool held = false;
    for (int k = 0; k < 60000 && !held; ++k) {
        if (stops) {
            int raw = 0;
            held = waitpid(pids[0], &raw, WUNTRACED) == pids[0] && WIFSTOPPED(raw);
        } else {
            held = fs::exists(pause + ".paused");
            if (!held)
                usleep(1000);
        }
    }
    ASSERT_TRUE(held) << "the first run never came to its pause";
    pids[1] = start_in(work, {.args = c.runs[1].check ? std::vector<std::string>{"--check"}
                                                      : std::vector<std::string>{},
                              .faults = c.runs[1].faults});
    for (int k = 0; k < 60000 && waiting_messages() == 0; ++k)
        usleep(1000);
    EXPECT_EQ(waiting_messages(), 1) << "the second run never said that it waits";
    if (c.signal_to_second != 0)
        kill(pids[1], c.signal_to_second);
    std::ofstream(pause + ".resume") << "go on";
    if (stops)
        kill(pids[0], SIGCONT);
    for (int k = 0; k < 2; ++k)
        EXPECT_EQ(wait_at_most(pids[k], 60), c.runs[k].status) << "run " << k;
    unsetenv("DSP_PAUSE");
    expect_set(c.after, "");
    EXPECT_EQ(waiting_messages(), 1) << errors();
}

const concurrency_case concurrency_cases[] = {
    // the first fails at its third move; the second, started meanwhile,
    // waits and writes the whole set
    concurrency_case{"one_fails_at_a_move_in_an_empty_folder", false,
                     {{"rename@3=EACCES+PAUSE", 1}, {nullptr, 0}}, afterwards::new_set},
    concurrency_case{"one_fails_at_a_move_in_a_stale_folder", true,
                     {{"rename@3=EACCES+PAUSE", 1}, {nullptr, 0}}, afterwards::new_set},
    // backups taken, then another run starts before the first's moves
    concurrency_case{"backups_taken_before_another_commit", true,
                     {{"rename@1=EIO+PAUSE", 1}, {nullptr, 0}}, afterwards::new_set},
    concurrency_case{"both_fail_in_an_empty_folder", false,
                     {{"rename@3=EACCES+PAUSE", 1}, {"rename@5=EIO", 1}}, afterwards::nothing},
    concurrency_case{"both_fail_in_a_stale_folder", true,
                     {{"rename@3=EACCES+PAUSE", 1}, {"rename@5=EIO", 1}}, afterwards::old_set},
    // a run waiting for the lock ends at once, leaving nothing
    concurrency_case{"a_waiting_run_gets_sigterm", true,
                     {{"rename@1=WAIT+PAUSE", 0}, {nullptr, killed_by(SIGTERM)}}, afterwards::new_set,
                     SIGTERM},
    // Ctrl-Z in the middle of the moves, then fg: the other run waits
    concurrency_case{"one_stopped_during_its_commit", true, {{"rename@4=SIGSTOP", 0}, {nullptr, 0}},
                     afterwards::new_set},
    // a check waits for a commit half done, and finds the set current
    concurrency_case{"a_check_during_a_commit", true, {{"rename@4=WAIT+PAUSE", 0}, {nullptr, 0, true}},
                     afterwards::new_set}};

INSTANTIATE_TEST_SUITE_P(Posix, ConcurrentRuns, ::testing::ValuesIn(concurrency_cases),
                         [](const auto& info) { return std::string(info.param.what); });

// The output folder's lock held by the test itself, as by another run,
// shared as by a check or whole as by a writing run: whether a run waits,
// that it says where, and what ends it meanwhile.
struct held_lock_case {
    const char* what;
    std::vector<std::string> args;
    const char* folder; // the output folder below the working one, "" for itself
    int held;           // LOCK_SH or LOCK_EX
    bool current;       // the folder holds the run's bytes, else "old <name>"
    bool waits;
    int signal_number;  // sent once the run says it waits; 0: the lock is let go
    bool pid_namespace; // the run is PID 1 of a PID namespace
    int status;         // exit status, or killed_by(n)
    afterwards after;
    bool held_throughout = false; // the lock let go only once the run has ended
    const char* failure = "";      // what the run says after any waiting
};

void PrintTo(const held_lock_case& c, std::ostream* os) { *os << c.what; }

class HeldLock : public ProgramRun, public ::testing::WithParamInterface<held_lock_case> {};

// The one child of process pid (the program in a PID namespace, as this
// one sees it), or 0.
pid_t only_child(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    std::string text = read_file(path);
    return static_cast<pid_t>(std::atoi(text.c_str()));
}

TEST_P(HeldLock, ARunWaitsOnlyForWhatItMust)
{
    const held_lock_case& c = GetParam();
    const run_options o = {.args = c.args, .pid_namespace = c.pid_namespace};
    if (const std::string refused = what_the_system_refuses(o); !refused.empty())
        GTEST_SKIP() << refused;
    const fs::path d = work / c.folder;
    fs::create_directories(d);
    for (const char* name : outputs)
        std::ofstream(d / name, std::ios::binary) << (c.current ? wanted(name) : std::string("old ") + name);
    const int lock = open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, c.held), 0);
    const pid_t pid = start_in(work, o);
    // Until the run says it waits, or ends: never longer than a minute.
    int status = -1;
    bool said = false;
    for (int k = 0; k < 6000 && status == -1 && !said; ++k) {
        int raw = 0;
        if (waitpid(pid, &raw, WNOHANG) == pid)
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : killed_by(WTERMSIG(raw));
        said = errors().find("waiting for another run") != std::string::npos;
        if (status == -1 && !said)
            usleep(10000);
    }
    EXPECT_EQ(said, c.waits);
    if (said && c.signal_number != 0) {
        const pid_t program = c.pid_namespace ? only_child(pid) : pid;
        ASSERT_GT(program, 0);
        kill(program, c.signal_number);
    }
    if (!c.held_throughout)
        close(lock); // a run still waiting goes on (and ends first, if signalled)
    if (status == -1)
        status = wait_at_most(pid, 60);
    if (c.held_throughout)
        close(lock);
    EXPECT_EQ(status, c.status);
    const std::string folder_named = *c.folder ? c.folder : ".";
    EXPECT_EQ(errors(),
              (c.waits ? waiting_message(folder_named) : "") +
                  c.failure);
    for (const char* name : outputs)
        EXPECT_EQ(read_file(d / name), c.after == afterwards::new_set ? wanted(name) : std::string("old ") + name)
            << name;
    EXPECT_EQ(count_entries(d), 8); // nothing of the run's left
}

const held_lock_case held_lock_cases[] = {
    held_lock_case{"run_waits_in_the_o_folder", {"-o", "out"}, "out", LOCK_EX, false, true, 0, false, 0,
                   afterwards::new_set},
    held_lock_case{"run_waits_for_a_check", {}, "", LOCK_SH, false, true, 0, false, 0, afterwards::new_set},
    held_lock_case{"check_waits_for_a_run", {"--check", "-o", "out"}, "out", LOCK_EX, true, true, 0, false, 0,
                   afterwards::new_set},
    // checks read side by side
    held_lock_case{"checks_at_once", {"--check"}, "", LOCK_SH, true, false, 0, false, 0, afterwards::new_set},
    held_lock_case{"sigterm_while_waiting", {"-o", "out"}, "out", LOCK_EX, false, true, SIGTERM, false,
                   killed_by(SIGTERM), afterwards::old_set},
    // as PID 1 a signal without a handler is ignored: the run's own
    // handling is in place before it waits
    held_lock_case{"sigterm_while_waiting_as_pid_1", {}, "", LOCK_EX, false, true, SIGTERM, true, 128 + SIGTERM,
                   afterwards::old_set},
    // a bounded wait: none, or a while, and then a failure that changes nothing
    held_lock_case{"no_wait", {"--no-wait"}, "", LOCK_EX, false, false, 0, false, 1, afterwards::old_set, true,
                   "dsp_init_tables: cannot lock the output directory .: another run is using it\n"},
    held_lock_case{"check_without_a_wait", {"--check", "--wait=0", "-o", "out"}, "out", LOCK_EX, true, false, 0,
                   false, 1, afterwards::new_set, true,
                   "dsp_init_tables: cannot lock the output directory out: another run is using it\n"},
    held_lock_case{"wait_said_then_given_up", {"--wait=1.5"}, "", LOCK_EX, false, true, 0, false, 1,
                   afterwards::old_set, true,
                   "dsp_init_tables: cannot lock the output directory .: another run is using it\n"},
    held_lock_case{"check_beside_a_check_needs_no_wait", {"--check", "--no-wait"}, "", LOCK_SH, true, false, 0,
                   false, 0, afterwards::new_set}};

INSTANTIATE_TEST_SUITE_P(Posix, HeldLock, ::testing::ValuesIn(held_lock_cases),
                         [](const auto& info) { return std::string(info.param.what); });

// Random runs at once, 2 to 20, each failing at a random move, interrupted
// at a random file, or plain; as PID 1 of namespaces of their own where
// the machine allows, so that their process ids collide.  Bounded; the
// random numbers start from the time, printed so that a failure can be
// traced to its draws.
TEST_F(ConcurrentRuns, AtRandomWithFaultsAndSignals)
{
    const unsigned start = static_cast<unsigned>(time(nullptr));
    std::printf("random numbers from %u\n", start);
    srand(start);
    wanted(outputs[0]);
    static char faults[20][64];
    for (int trial = 0; trial < 6; ++trial) {
        const bool namespaces = trial % 2 == 1;
        if (namespaces && !what_the_system_refuses({.pid_namespace = true}).empty())
            continue; // no PID namespace here: the plain trials still run
        const bool stale = rand() % 2 == 0;
        fs::remove_all(work);
        fs::create_directory(work);
        if (stale)
            fill_stale();
        const int n = 2 + rand() % 19;
        pid_t pids[20];
        int expected[20];
        for (int k = 0; k < n; ++k) {
            const int kind = rand() % 4, at = 1 + rand() % 8;
            const char* format = kind == 0   ? ""
                                 : kind == 1 ? "rename@%d=EIO"
                                 : kind == 2 ? "open@%d=SIGTERM"
                                             : "rename@%d=SIGINT";
            std::snprintf(faults[k], sizeof faults[k], format, at);
            // A signal at a move comes once the moves have begun: the set
            // is committed first, then the signal ends the run.
            const int signal_number = kind == 2 ? SIGTERM : SIGINT;
            expected[k] = kind == 0 ? 0
                          : kind == 1 ? 1
                          : namespaces ? 128 + signal_number
                                       : killed_by(signal_number);
            pids[k] = start_in(work, {.faults = faults[k], .pid_namespace = namespaces});
            usleep(static_cast<useconds_t>(rand() % 20000));
        }
        const std::string trace = "random numbers from " + std::to_string(start) + ", trial " +
                                  std::to_string(trial) + ": ";
        bool any_success = false;
        for (int k = 0; k < n; ++k) {
            // A run after one that succeeded finds the set current: it
            // moves and creates nothing, so no fault of its comes.
            const int status = wait_at_most(pids[k], 60);
            EXPECT_TRUE(status == expected[k] || status == 0)
                << trace << "run " << k << " with " << faults[k] << ": " << status;
            any_success = any_success || status == 0;
        }
        // All new if a run succeeded, else all old or all new (a run
        // interrupted at a move commits first).
        const bool all_new = file_holds(work / outputs[0], wanted(outputs[0]));
        EXPECT_TRUE(all_new || !any_success) << trace;
        expect_set(all_new ? afterwards::new_set : stale ? afterwards::old_set : afterwards::nothing, trace);
    }
}

// A run holds few descriptors at once, whatever the folder holds: the
// directory, a file compared and a temporary, beside what it inherits.
TEST_F(ProgramRun, TwelveDescriptorsAreEnough)
{
    run_options o;
    o.open_files = 12;
    for (const char* before : {"nothing", "stale files", "current files"}) {
        if (std::string(before) == "stale files") {
            for (const char* name : outputs) {
                std::string stale = wanted(name);
                stale.back() ^= 1;
                std::ofstream(work / name, std::ios::binary) << stale;
            }
        }
        EXPECT_EQ(run_in(work, o), 0) << before << ": " << errors();
        expect_correct_outputs_only();
    }
}

// Files of the user's named like a run's leftovers are never touched.
TEST_F(ProgramRun, UsersFilesNamedLikeLeftoversStay)
{
    const char* const users[] = {"tpb0.dmp.2024-05.old", "dsp_init_tpb0.inc.20240501-1.tmp",
                                 "tpmb0.dmp.1999-12.old", "tpb0.dmpX1-0.tmp", ".tpb0.dmp.1-0.tmp",
                                 "Xtpb0.dmp.dsp_init_tables-0.tmp", "tpb0.dmp.dsp_init_tables-1.old",
                                 ".tpb0.dmp.dsp_init_tables-00.tmp", ".tpb0.dmp.dsp_init_tables-1000.old"};
    for (const char* name : users)
        std::ofstream(work / name, std::ios::binary) << "the user's " << name;
    ASSERT_EQ(run_in(work), 0);
    ASSERT_EQ(run_in(work, {.args = {"--check"}}), 0);
    for (const char* name : users)
        EXPECT_EQ(read_file(work / name), std::string("the user's ") + name) << name;
    EXPECT_EQ(count_entries(work), 17);
}

// Another program writes into a stale file, in place, while the run
// compares it: the new file holds the run's bytes only.
TEST_F(ProgramRun, AnInPlaceWriterDuringTheRunLeavesNoByteOfIts)
{
    for (const char* name : outputs) {
        std::string stale = wanted(name);
        stale.back() ^= 1; // the same size, the last byte differs
        std::ofstream(work / name, std::ios::binary) << stale;
    }
    ASSERT_EQ(run_in(work, {.faults = "read@2=POKE"}), 0);
    expect_correct_outputs_only();
}

// In a folder shared through its group, a run by one member over another
// member's files fails before its first move, at a directory in the way
// of the last name: no hard link to another's file can be made (protected
// hard links), so the files before it were renamed aside, and they come
// back themselves, owner and mode kept.
TEST_F(ProgramRun, AnothersFilesKeepTheirOwnerAndModeAfterAFailedRun)
{
    const run_options o = {.as_user = runner};
    if (const std::string refused = what_the_system_refuses(o); !refused.empty())
        GTEST_SKIP() << refused;
    // The runner reaches the folder whatever the umask, and writes in it
    // through its group.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::others_exec);
    ASSERT_EQ(chown(work.c_str(), 0, runner), 0);
    fs::permissions(work, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                              fs::perms::others_exec);
    for (const char* name : outputs) {
        if (std::string(name) == "tpmbp0.dmp") {
            fs::create_directory(work / name);
            continue;
        }
        std::ofstream(work / name, std::ios::binary) << "old " << name;
        ASSERT_EQ(chown((work / name).c_str(), other_user, other_user), 0);
        fs::permissions(work / name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                         fs::perms::others_read);
    }
    ASSERT_EQ(run_in(work, o), 1);
    EXPECT_EQ(errors(), "dsp_init_tables: cannot replace tpmbp0.dmp: Is a directory\n");
    for (const char* name : outputs) {
        if (std::string(name) == "tpmbp0.dmp")
            continue;
        struct stat st = {};
        ASSERT_EQ(lstat((work / name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_uid, other_user) << name;
        EXPECT_EQ(st.st_mode & 07777, 0644u) << name;
        EXPECT_EQ(read_file(work / name), std::string("old ") + name) << name;
    }
    EXPECT_TRUE(fs::is_directory(work / "tpmbp0.dmp"));
    EXPECT_EQ(count_entries(work), 8);
}

} // namespace
