/* SPDX-License-Identifier: MIT
 * Signals by name, for the fault shim, whose DSP_FAULTS names the signal a
 * run sends itself, and for the tests that name them there.  C and C++. */
#ifndef DSP_INIT_TABLES_SIGNAL_NAMES_H
#define DSP_INIT_TABLES_SIGNAL_NAMES_H

#include <signal.h>
#include <string.h>

/* The signals that end a process by default, sent to runs at the moves of
 * their commits: those from outside, and SIGABRT of the fault signals. */
static const char* const ending_signals[] = {"SIGTERM", "SIGINT",  "SIGHUP",    "SIGQUIT", "SIGALRM",
                                             "SIGUSR1", "SIGUSR2", "SIGPROF",   "SIGVTALRM", "SIGXCPU",
                                             "SIGPOLL", "SIGPWR",  "SIGRTMIN", "SIGABRT"};

/* The number of the signal whose name text begins with, or 0. */
static inline int signal_number(const char* text)
{
    static const struct {
        const char* name;
        int number;
    } fixed[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT},       {"SIGHUP", SIGHUP},   {"SIGQUIT", SIGQUIT},
                 {"SIGSTOP", SIGSTOP}, {"SIGKILL", SIGKILL},     {"SIGALRM", SIGALRM}, {"SIGUSR1", SIGUSR1},
                 {"SIGUSR2", SIGUSR2}, {"SIGPROF", SIGPROF},     {"SIGXCPU", SIGXCPU}, {"SIGVTALRM", SIGVTALRM},
                 {"SIGPOLL", SIGPOLL}, {"SIGPWR", SIGPWR},       {"SIGABRT", SIGABRT}};
    for (size_t k = 0; k < sizeof fixed / sizeof fixed[0]; ++k)
        if (strncmp(text, fixed[k].name, strlen(fixed[k].name)) == 0)
            return fixed[k].number;
    /* A value the C library knows at run time only. */
    return strncmp(text, "SIGRTMIN", 8) == 0 ? SIGRTMIN : 0;
}

#endif
