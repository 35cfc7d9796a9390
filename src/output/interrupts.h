// SPDX-License-Identifier: MIT
// Interrupts: on POSIX every signal that ends a process by default, by
// number from 1 to the kernel's last (64 on Linux): SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM, SIGXCPU,
// SIGPOLL, SIGPWR, SIGSTKFLT where the system has them, every real-time
// signal (on Linux on x86 and Arm, those the C library keeps for itself
// too: 32 and 33 with glibc), and a fault signal (SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSEGV,
// SIGSYS, SIGTRAP) that another program sends; Ctrl-C, Ctrl-Break and a
// closed console on Windows.  One ends the run at once, wherever it is
// (waiting for the output directory's lock included), after the clean-up
// it was given has removed the run's own files: by the same signal (status
// 128 + n in a shell), or where the signal cannot end the process (PID 1 of
// a namespace) by exit status 128 + n; on Windows by exit status
// 0xC000013A, as Ctrl-C does.  Between hold_interrupts() and the matching
// release_interrupts() an interrupt waits.  A signal that arrives twice, or
// with another, ends the run once, after the clean-up.  A real fault of the
// program (the kernel's SIGSEGV...) ends it by its default at once, with no
// clean-up, held or not.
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
