// SPDX-License-Identifier: MIT
// Interrupting signals on POSIX.
#include "output/interrupts.h"

#include <csignal>

#include <unistd.h>

namespace {

// The signals from outside that end a process by default (and the real-time
// signals, below): each is handled as an interrupt.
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

// The signals a fault of the program raises.  Such a fault ends the process
// as it would (the kernel delivers them even when held); sent by another
// program during a hold, they wait for its end like the others, and then
// end the process without a clean-up.
constexpr int fault_signals[] = {SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV, SIGSYS, SIGTRAP};

void (*clean_up_files)() = nullptr;

// The signal mask before the outermost hold, and the depth of holds.
sigset_t mask_before_hold;
int hold_depth = 0;

// Calls visit with each interrupting signal.
template <typename Visit> void each_interrupting_signal(Visit visit)
{
    for (int s : interrupting_signals)
        visit(s);
#ifdef SIGRTMIN
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s)
        visit(s);
#endif
}

sigset_t interrupting_set()
{
    sigset_t set;
    sigemptyset(&set);
    each_interrupting_signal([&set](int s) { sigaddset(&set, s); });
    return set;
}

// Runs with every interrupting signal blocked (the handler's mask), so a
// second one, the same or another, waits.  Its own disposition goes back to
// the default first; then the files are removed; then the signal is raised
// again and unblocked, which ends the process by it.  For PID 1 of a
// namespace the kernel drops a signal left at its default: then it exits
// with the status a shell would give.  Only async-signal-safe calls.
extern "C" void on_interrupt(int signal_number)
{
    struct sigaction default_action = {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    if (clean_up_files != nullptr)
        clean_up_files();
    raise(signal_number);
    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, signal_number);
    sigprocmask(SIG_UNBLOCK, &own, nullptr);
    _exit(128 + signal_number);
}

} // namespace

void install_interrupt_handling(void (*clean_up)())
{
    clean_up_files = clean_up;
    std::signal(SIGXFSZ, SIG_IGN); // writes past the limit now fail with EFBIG
    std::signal(SIGPIPE, SIG_IGN); // writes to a closed pipe now fail with EPIPE
    const sigset_t mask = interrupting_set();
    each_interrupting_signal([&mask](int s) {
        struct sigaction action = {}, old = {};
        sigaction(s, nullptr, &old);
        if (old.sa_handler == SIG_IGN)
            return; // ignored by whoever started us (nohup): stays so
        action.sa_handler = on_interrupt;
        action.sa_mask = mask;
        action.sa_flags = 0; // no SA_RESETHAND: the handler resets itself, masked
        sigaction(s, &action, nullptr);
    });
}

void hold_interrupts()
{
    if (hold_depth++ == 0) {
        sigset_t set = interrupting_set();
        for (int s : fault_signals)
            sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &mask_before_hold);
    }
}

void release_interrupts()
{
    if (--hold_depth == 0)
        sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}
