// SPDX-License-Identifier: MIT
// Interrupts: on POSIX every signal from outside that ends a process by
// default (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2,
// SIGPROF, SIGVTALRM, SIGXCPU, SIGPOLL, SIGPWR, SIGSTKFLT where the system
// has them, and the real-time signals); Ctrl-C, Ctrl-Break and a closed
// console on Windows.  One ends the run at once, wherever it is (waiting
// for the output directory's lock included), after the clean-up it was
// given has removed the run's own files: by the same signal (status
// 128 + n in a shell), or where the signal cannot end the process (PID 1 of
// a namespace) by exit status 128 + n; on Windows by exit status
// 0xC000013A, as Ctrl-C does.  Between hold_interrupts() and the matching
// release_interrupts() an interrupt waits, and so does a signal of a fault
// (SIGSEGV, SIGABRT...) that another program sends.  A signal that arrives
// twice, or with another, ends the run once, after the clean-up.
#ifndef DSP_INIT_TABLES_INTERRUPTS_H
#define DSP_INIT_TABLES_INTERRUPTS_H

// Installs the handling above with clean_up, which must be async-signal-
// safe; signals ignored when the program started (nohup) stay ignored.
// Also turns file-size limits and broken pipes into ordinary write errors
// instead of fatal signals.
void install_interrupt_handling(void (*clean_up)());

// Interrupts wait from hold_interrupts() to the matching
// release_interrupts(); holds nest.
void hold_interrupts();
void release_interrupts();

#endif
