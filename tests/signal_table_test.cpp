// SPDX-License-Identifier: MIT
// Every signal number, 1 to the kernel's last, sent to a run by another
// process at a move of its commit and while it writes: in a child process
// whose table of system calls, at the chosen call, has a process of its own
// send the signal and waits for that process's end, so the signal has come
// before the call goes ahead.  A signal that ends a process by default ends
// the run by that signal, after its commit where it came during one, and
// leaves the folder all old or all new with nothing of the run's own; the
// real-time signals that the C library keeps for itself (32 and 33 with
// glibc) and the fault signals (SIGSEGV, SIGABRT...) that another program
// sends included.  And a real fault of the run's own code ends it by that
// signal at once, with no clean-up tried.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "output/interrupts.h"
#include "output/own_files.h"
#include "output/posix/system_calls.h"
#include "program.h"
#include "temp_dir.h"

namespace {

const posix_system_calls real = posix_system_calls_default();

// The last signal number of the kernel (_NSIG - 1) on Linux.
constexpr int last_signal = 64;

// The signals not sent, and why: none of them ends a process by default.
struct not_sent {
    int number;
    const char* why;
};
const not_sent not_sent_signals[] = {
    {SIGKILL, "cannot be caught or held: the crash sweep ends runs at every call as it does"},
    {SIGSTOP, "cannot be caught: stops the run until SIGCONT"},
    {SIGTSTP, "stops the run by default"},
    {SIGTTIN, "stops the run by default"},
    {SIGTTOU, "stops the run by default"},
    {SIGCONT, "continues a stopped run by default, ends nothing"},
    {SIGCHLD, "ignored by default"},
    {SIGURG, "ignored by default"},
    {SIGWINCH, "ignored by default"},
};

// Signals the program ignores, so that the write they would interrupt fails
// with an error of its own instead (EPIPE, EFBIG): sent by another program,
// the run goes on and succeeds.
const int ignored_signals[] = {SIGPIPE, SIGXFSZ};

bool not_sent_signal(int s)
{
    for (const not_sent& n : not_sent_signals)
        if (n.number == s)
            return true;
    return false;
}

bool ignored_signal(int s)
{
    for (int i : ignored_signals)
        if (i == s)
            return true;
    return false;
}

enum class at { move, write };

// What the child's table of calls does: count the moves and the writes,
// and before the one chosen (0: none) send the signal, or fault.
at where = at::move;
long chosen = 0;
int signal_sent = 0;       // 0: a real fault of the run's own code instead
volatile char* read_only = nullptr; // a page a write to faults
long moves = 0, writes = 0;

// Has another process send signal s to this one, and waits for that
// process's end: the signal has then come (and is handled or held).
void sent_by_another(int s)
{
    const pid_t me = getpid();
    const pid_t sender = fork();
    if (sender == 0) {
        kill(me, s);
        _exit(0);
    }
    int status = 0;
    while (waitpid(sender, &status, 0) < 0 && errno == EINTR) {
    }
}

void at_call(at here, long count)
{
    if (here != where || count != chosen)
        return;
    if (signal_sent != 0)
        sent_by_another(signal_sent);
    else
        *read_only = 1; // SIGSEGV, from the kernel
}

posix_system_calls signalling_calls()
{
    posix_system_calls c = real;
    c.rename_at = [](int d1, const char* a, int d2, const char* b) {
        at_call(at::move, ++moves);
        return real.rename_at(d1, a, d2, b);
    };
    c.write = [](int fd, const void* b, size_t n) {
        at_call(at::write, ++writes);
        return real.write(fd, b, n);
    };
    c.write_vector = [](int fd, const struct iovec* p, int n) {
        at_call(at::write, ++writes);
        return real.write_vector(fd, p, n);
    };
    return c;
}

struct ending {
    int status; // the raw status of waitpid; -1 for a hang, killed
    long moves, writes; // counted by a run that ended by itself
};

// Runs the program in folder d (--no-dumps: four files, cheap) in a child
// process, with every signal at its default (whatever the test was started
// with), no core dump, and the signal (or fault) planned; a minute at
// most.
ending run(const fs::path& d, at here, long n, int s)
{
    const fs::path counted = d.parent_path() / "counted.txt";
    fs::remove(counted);
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open((d.parent_path() / "said.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const rlimit no_core = {0, 0};
        if (err < 0 || dup2(err, 2) < 0 || chdir(d.c_str()) != 0 || setrlimit(RLIMIT_CORE, &no_core) != 0 ||
            prctl(PR_SET_DUMPABLE, 0) != 0)
            _exit(120);
        // (The C library refuses the signals it keeps, which no one
        // ignores, and SIGKILL and SIGSTOP, always at their default.)
        for (int k = 1; k <= last_signal; ++k)
            std::signal(k, SIG_DFL);
        void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED)
            _exit(120);
        read_only = static_cast<volatile char*>(page);
        where = here;
        chosen = n;
        signal_sent = s;
        moves = writes = 0;
        posix_calls = signalling_calls();
        char name[] = "dsp_init_tables", no_dumps[] = "--no-dumps";
        char* argv[] = {name, no_dumps, nullptr};
        const int status = program_main(2, argv);
        posix_calls = real;
        if (!(std::ofstream(counted) << moves << " " << writes))
            _exit(121);
        _exit(status);
    }
    ending e = {-1, 0, 0};
    for (int k = 0; k < 6000; ++k) {
        if (waitpid(pid, &e.status, WNOHANG) == pid)
            break;
        e.status = -1;
        usleep(10000);
    }
    if (e.status == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    std::ifstream(counted) >> e.moves >> e.writes;
    return e;
}

// A folder of the four files a run writes with --no-dumps, each name
// holding an old file, and the calls a run over it makes.
class SignalRun : public InTempDir {
protected:
    std::vector<std::string> names, wanted; // of the four files a run writes
    fs::path work;

    void SetUp() override
    {
        InTempDir::SetUp();
        work = dir / "w";
        fs::create_directory(work);
        const ending whole = run(work, at::move, 0, 0);
        ASSERT_TRUE(WIFEXITED(whole.status) && WEXITSTATUS(whole.status) == 0) << read_file(dir / "said.txt");
        for (const auto& e : fs::directory_iterator(work)) {
            names.push_back(e.path().filename().string());
            wanted.push_back(read_file(e.path()));
        }
        ASSERT_EQ(names.size(), 4u);
        fill();
        const ending over_old = run(work, at::move, 0, 0);
        moves = over_old.moves;
        writes = over_old.writes;
        ASSERT_EQ(moves, 4);
        ASSERT_GT(writes, 4);
    }

    // The folder with each name's old file.
    void fill()
    {
        fs::remove_all(work);
        fs::create_directory(work);
        for (const std::string& name : names)
            std::ofstream(work / name, std::ios::binary) << "old " << name;
    }

    // Whether every name holds its new file (true) or its old one (false),
    // nothing else is there, and each name is one or the other.
    void expect_all(bool all_new, const std::string& trace)
    {
        for (std::size_t k = 0; k < names.size(); ++k)
            EXPECT_TRUE(file_holds(work / names[k], all_new ? wanted[k] : "old " + names[k]))
                << trace << names[k] << " does not hold its " << (all_new ? "new" : "old") << " file";
        EXPECT_EQ(count_entries(work), static_cast<int>(names.size())) << trace << "files of the run's own left";
    }

    long moves = 0, writes = 0;
};

class SignalTable : public SignalRun, public ::testing::WithParamInterface<at> {};

// At the third move of four, or halfway through the writes.
TEST_P(SignalTable, EverySignalEndsTheRunCleanly)
{
    const at here = GetParam();
    const long n = here == at::move ? 3 : writes / 2;
    int sent = 0;
    for (int s = 1; s <= last_signal; ++s) {
        if (not_sent_signal(s))
            continue;
        const std::string trace = "signal " + std::to_string(s) + " (" + strsignal(s) + ") before " +
                                  (here == at::move ? "move " : "write ") + std::to_string(n) + ": ";
        fill();
        const ending e = run(work, here, n, s);
        ++sent;
        if (ignored_signal(s)) {
            EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << trace << "status " << e.status;
            expect_all(true, trace);
            continue;
        }
        EXPECT_TRUE(WIFSIGNALED(e.status) && WTERMSIG(e.status) == s) << trace << "status " << e.status;
        // At a move the commit ends first.
        expect_all(here == at::move, trace);
    }
    EXPECT_EQ(sent, last_signal - static_cast<int>(std::size(not_sent_signals)));
}

INSTANTIATE_TEST_SUITE_P(Posix, SignalTable, ::testing::Values(at::move, at::write),
                         [](const auto& p) { return std::string(p.param == at::move ? "at_a_move" : "while_writing"); });

// A real fault (here a write to a read-only page, from the table of calls
// halfway through the writes) ends the run by SIGSEGV at once: no clean-up
// is tried, so the temporaries stay, for the next run to sweep.
TEST_F(SignalRun, ARealFaultEndsTheRunAtOnce)
{
    fill();
    const ending e = run(work, at::write, writes / 2, 0);
    EXPECT_TRUE(WIFSIGNALED(e.status) && WTERMSIG(e.status) == SIGSEGV) << "status " << e.status;
    int own = 0;
    for (const auto& entry : fs::directory_iterator(work)) {
        own_kind kind;
        for (const std::string& name : names)
            own += is_own_file(entry.path().filename().c_str(), name.c_str(), &kind) ? 1 : 0;
    }
    EXPECT_GT(own, 0) << "the temporaries were removed: a clean-up ran after a real fault";
    for (const std::string& name : names)
        EXPECT_TRUE(file_holds(work / name, "old " + name)) << name;
}

// The signals blocked now, 1 to the last: '1' each blocked, '0' not.
std::string blocked_now()
{
    sigset_t set;
    sigemptyset(&set);
    pthread_sigmask(SIG_BLOCK, nullptr, &set);
    std::string blocked;
    for (int s = 1; s <= last_signal; ++s)
        blocked += sigismember(&set, s) == 1 ? '1' : '0';
    return blocked;
}

// A hold, nested or not, gives the signal mask the caller set back as it
// was: in a child process, with the handling installed and SIGUSR2 and the
// last real-time signal blocked beforehand.
TEST(SignalHold, LeavesTheCallersMaskAsItWas)
{
    int said[2];
    ASSERT_EQ(pipe(said), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(said[0]);
        sigset_t callers;
        sigemptyset(&callers);
        sigaddset(&callers, SIGUSR2);
        sigaddset(&callers, SIGRTMAX);
        pthread_sigmask(SIG_SETMASK, &callers, nullptr);
        install_interrupt_handling(nullptr);
        std::string masks = blocked_now();
        hold_interrupts();
        hold_interrupts();
        release_interrupts();
        release_interrupts();
        masks += " " + blocked_now();
        const bool written = write(said[1], masks.data(), masks.size()) == static_cast<ssize_t>(masks.size());
        _exit(written ? 0 : 1);
    }
    close(said[1]);
    std::string masks;
    char block[512];
    for (ssize_t n; (n = read(said[0], block, sizeof block)) > 0;)
        masks.append(block, static_cast<std::size_t>(n));
    close(said[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    std::string callers(last_signal, '0');
    callers[SIGUSR2 - 1] = callers[static_cast<std::size_t>(SIGRTMAX - 1)] = '1';
    EXPECT_EQ(masks, callers + " " + callers) << "before the hold, then after it";
}

} // namespace
