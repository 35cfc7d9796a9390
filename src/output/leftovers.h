// SPDX-License-Identifier: MIT
// What killed runs left: a run that dies by SIGKILL, a crash or a power cut
// leaves its temporaries and backups, "<name>.<process id>-<n>.tmp" and
// ".old", beside the outputs.  The next run removes them.
#ifndef DSP_INIT_TABLES_LEFTOVERS_H
#define DSP_INIT_TABLES_LEFTOVERS_H

// Removes, from the output directory, every temporary and backup of the
// outputs named (null-terminated list) whose run has provably ended; never
// a file of a live run.  Best effort: what cannot be removed stays.
void remove_leftovers(const char* const* outputs);

// Whether name is a temporary or backup of output ("<output>.<digits>-
// <digits>.tmp" or ".old"); gives the process id in it.
bool is_leftover_of(const char* name, const char* output, long* pid);

#endif
