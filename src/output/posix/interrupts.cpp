// SPDX-License-Identifier: MIT
// Interrupting signals on POSIX.
#include "output/interrupts.h"

#include <csignal>

#include <unistd.h>

namespace {

constexpr int interrupting_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void (*clean_up_files)() = nullptr;

// The signal mask before the outermost hold, and the depth of holds.
sigset_t mask_before_hold;
int hold_depth = 0;

sigset_t interrupting_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : interrupting_signals)
        sigaddset(&set, s);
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
    for (int s : interrupting_signals) {
        struct sigaction action = {}, old = {};
        sigaction(s, nullptr, &old);
        if (old.sa_handler == SIG_IGN)
            continue; // ignored by whoever started us (nohup): stays so
        action.sa_handler = on_interrupt;
        action.sa_mask = interrupting_set();
        action.sa_flags = 0; // no SA_RESETHAND: the handler resets itself, masked
        sigaction(s, &action, nullptr);
    }
}

void hold_interrupts()
{
    if (hold_depth++ == 0) {
        const sigset_t set = interrupting_set();
        sigprocmask(SIG_BLOCK, &set, &mask_before_hold);
    }
}

void release_interrupts()
{
    if (--hold_depth == 0)
        sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}
