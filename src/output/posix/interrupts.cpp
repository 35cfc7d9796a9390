// SPDX-License-Identifier: MIT
// Interrupting signals on POSIX.
//
// One handler for every signal handled, installed once, with every such
// signal in its mask, so that a second one, the same or another, waits
// while it runs.  A hold is a count in memory, not a signal mask: the
// handler, finding it above zero, notes the signal and returns (the call
// it interrupted goes on: SA_RESTART), and the release that brings it to
// zero ends the run by the signal noted.  So holding costs no system call
// (a run holds around each file it creates and around its commit), and a
// signal that comes while the run waits for the lock, or in a long write,
// still ends the run at once.  A mask over the whole run, acted on where
// the run can stop, would leave the wait for the lock and a write blocked
// on a slow file system deaf to Ctrl-C.
#include "output/interrupts.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <unistd.h>

// On Linux the C library keeps the kernel's first real-time signals for its
// threads (glibc 32 and 33, for cancellation and for set*id across
// threads; musl 32 to 34): its sigaction refuses them (EINVAL) and its
// sigprocmask drops them from a set, though any program may send them and
// by default they end the process.  This program runs a single thread, so
// the C library never sends them here, and they are handled as every other
// real-time signal, through the raw system calls, where the kernel's
// struct sigaction is known: handler, flags, return trampoline, mask.
// Elsewhere, the C library's calls and its real-time range.
#if defined(__linux__) && \
    (defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__arm__))
#define DSP_RAW_SIGNAL_CALLS 1
#include <sys/syscall.h>
#endif

namespace {

// The signals from outside that end a process by default, besides the
// real-time ones: each is handled as an interrupt.  The others end no
// process by default (SIGCHLD, SIGURG, SIGWINCH, SIGCONT and the stops), or
// cannot be caught (SIGKILL, SIGSTOP), or are ignored (SIGPIPE, SIGXFSZ).
constexpr int interrupting_signals[] = {
    SIGINT,  SIGTERM,   SIGHUP,  SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM, SIGXCPU,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The signals a fault of the program raises.  A real fault (si_code > 0:
// the kernel's) ends the process by its default at once, without a
// clean-up, as the program's state can no longer be trusted; sent by
// another program (kill, sigqueue, tgkill: si_code <= 0), each is an
// interrupt like the others.
constexpr int fault_signals[] = {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP};

bool is_fault_signal(int s)
{
    for (int f : fault_signals)
        if (s == f)
            return true;
    return false;
}

#ifdef DSP_RAW_SIGNAL_CALLS
// The kernel's real-time signals, 32 to _NSIG - 1, and its signal set: a
// bit per signal, _NSIG / 8 bytes.
int first_real_time() { return 32; }
int last_real_time() { return 64; }
struct signal_set {
    unsigned long words[64 / (8 * sizeof(unsigned long))];
};
void add_signal(signal_set& set, int s)
{
    constexpr int bits = 8 * sizeof(unsigned long);
    set.words[(s - 1) / bits] |= 1UL << ((s - 1) % bits);
}

// The kernel's struct sigaction on these processors.
struct kernel_action {
    union {
        void (*plain)(int);
        void (*with_info)(int, siginfo_t*, void*);
    } handler;
    unsigned long flags;
    void (*restorer)();
    signal_set mask;
};

// The flags and the return trampoline that the C library gives the kernel
// for a handler with SA_SIGINFO and SA_RESTART (some processors return from
// a handler only through the trampoline, named with SA_RESTORER).
kernel_action handler_template = {};

int change_action(int s, const kernel_action* action, kernel_action* old)
{
    return static_cast<int>(syscall(SYS_rt_sigaction, s, action, old, sizeof(signal_set)));
}

void change_mask(int how, const signal_set& set)
{
    syscall(SYS_rt_sigprocmask, how, &set, nullptr, sizeof(signal_set));
}

void set_default(int s)
{
    kernel_action action = {};
    action.handler.plain = SIG_DFL;
    change_action(s, &action, nullptr);
}
#else
// The C library's real-time signals, where it has them.
int first_real_time()
{
#ifdef SIGRTMIN
    return SIGRTMIN;
#else
    return 1;
#endif
}
int last_real_time()
{
#ifdef SIGRTMAX
    return SIGRTMAX;
#else
    return 0;
#endif
}
using signal_set = sigset_t;
void add_signal(signal_set& set, int s) { sigaddset(&set, s); }

void change_mask(int how, const signal_set& set) { sigprocmask(how, &set, nullptr); }

void set_default(int s)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(s, &action, nullptr);
}
#endif

signal_set empty_set()
{
    signal_set set = {};
#ifndef DSP_RAW_SIGNAL_CALLS
    sigemptyset(&set);
#endif
    return set;
}

// Calls visit with each signal handled.
template <typename Visit> void each_handled_signal(Visit visit)
{
    for (int s : interrupting_signals)
        visit(s);
    for (int s : fault_signals)
        visit(s);
    for (int s = first_real_time(); s <= last_real_time(); ++s)
        visit(s);
}

void (*clean_up_files)() = nullptr;
signal_set handled = {}; // every signal handled: the handler's mask

// The depth of holds, and the signal that came during one (0: none yet).
volatile std::sig_atomic_t hold_depth = 0;
volatile std::sig_atomic_t held_signal = 0;

// Ends the process by signal s, after the clean-up: every signal handled is
// held first (a real fault still ends the process: the kernel delivers it
// held or not), s goes back to its default, the files are removed, and s is
// sent again and let through.  For PID 1 of a namespace the kernel drops a
// signal left at its default: then it exits with the status a shell would
// give.  Only async-signal-safe calls: it may run in the handler, with the
// process anywhere in the C library.
[[noreturn]] void end_by(int s)
{
    change_mask(SIG_BLOCK, handled);
    set_default(s);
    if (clean_up_files != nullptr)
        clean_up_files();
    // kill(), not raise(): glibc's raise() refuses its own signals too.
    kill(getpid(), s);
    signal_set own = empty_set();
    add_signal(own, s);
    change_mask(SIG_UNBLOCK, own);
    _exit(128 + s);
}

// The handler, for every signal handled: a real fault ends the process by
// its default (s back at the default and sent again, to arrive as the
// handler returns, whether or not the faulting instruction runs again);
// during a hold the first signal is noted for the release; else the run
// ends by the signal.
extern "C" void on_signal(int s, siginfo_t* info, void*)
{
    if (is_fault_signal(s) && info != nullptr && info->si_code > 0) {
        const int saved = errno;
        set_default(s);
        kill(getpid(), s);
        errno = saved;
        return;
    }
    if (hold_depth > 0) {
        if (held_signal == 0)
            held_signal = s;
        return;
    }
    end_by(s);
}

// Puts on_signal in place for s, unless s is ignored (by nohup, say): then
// it stays ignored.
void handle(int s)
{
#ifdef DSP_RAW_SIGNAL_CALLS
    kernel_action action = handler_template, old = {};
    action.handler.with_info = on_signal;
    action.mask = handled;
    if (change_action(s, &action, &old) == 0 && old.handler.plain == SIG_IGN)
        change_action(s, &old, nullptr);
#else
    struct sigaction action = {}, old = {};
    action.sa_sigaction = on_signal;
    action.sa_mask = handled;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    if (sigaction(s, &action, &old) == 0 && old.sa_handler == SIG_IGN)
        sigaction(s, &old, nullptr);
#endif
}

} // namespace

void install_interrupt_handling(void (*clean_up)())
{
    clean_up_files = clean_up;
    handled = empty_set();
    each_handled_signal([](int s) { add_signal(handled, s); });
#ifdef DSP_RAW_SIGNAL_CALLS
    // The C library's flags and trampoline, learnt from SIGPIPE's action as
    // it gives it to the kernel, before SIGPIPE is ignored below.
    struct sigaction learn = {};
    learn.sa_sigaction = on_signal;
    sigemptyset(&learn.sa_mask);
    learn.sa_flags = SA_SIGINFO | SA_RESTART;
    sigaction(SIGPIPE, &learn, nullptr);
    change_action(SIGPIPE, nullptr, &handler_template);
#endif
    std::signal(SIGXFSZ, SIG_IGN); // writes past the limit now fail with EFBIG
    std::signal(SIGPIPE, SIG_IGN); // writes to a closed pipe now fail with EPIPE
    each_handled_signal(handle);
}

void hold_interrupts()
{
    hold_depth = hold_depth + 1;
    // What the hold guards is written after it, in the compiler's order too.
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void release_interrupts()
{
    std::atomic_signal_fence(std::memory_order_seq_cst);
    hold_depth = hold_depth - 1;
    if (hold_depth == 0 && held_signal != 0)
        end_by(held_signal);
}
