// SPDX-License-Identifier: MIT
// The run's own files beside its outputs: for an output "<name>", the
// temporaries ".<name>.dsp_init_tables-<n>.tmp", the backups taken by a
// hard link ".<name>.dsp_init_tables-<n>.link" (the name still holds the
// file) and the backups renamed aside ".<name>.dsp_init_tables-<n>.old"
// (the name no longer holds it), n from 0 to 999: hidden names that bear
// the program's name, which no user would choose.  The first free n is
// taken.  A backup's name says from the start how it was taken, so that a
// run killed at any instant leaves that said.
//
// Only a run that holds the output directory's lock exclusively makes,
// moves or removes them, so under that lock any such file is a leftover of
// a run that died (SIGKILL, a crash, a power cut), and the next run sweeps
// it: a temporary and a linked backup are removed (the name held its file
// throughout, until the run moved its own there; if the name holds nothing
// now, someone removed it since); a backup renamed aside goes back to its
// output's name if that name holds nothing and a temporary of that output
// is still there (the run died before moving its own into place), and is
// removed otherwise (the run moved its own there, and someone removed it
// since, or put another).  Temporaries are removed last, so that a sweep
// killed partway leaves what the next decides by.  No other name is ever
// touched: a user's "tpb0.dmp.2024-05.old" stays.
#ifndef DSP_INIT_TABLES_OWN_FILES_H
#define DSP_INIT_TABLES_OWN_FILES_H

#include <cstddef>

#include "capacity.h"

enum class own_kind { temporary, linked_backup, backup };

// What an own file's name adds to its output's: "." before it, then this,
// up to three digits, and ".tmp", ".link" or ".old".
constexpr char own_program_part[] = ".dsp_init_tables-";

// Size of an own file's name, with its terminating zero (counted in
// max_name): the longest output's, with every part at its longest.
constexpr int max_own_name = max_name + 1 + static_cast<int>(sizeof own_program_part - 1) + 3 + 5;

// The own file of kind number n of output into out (max_own_name bytes).
void own_file_name(char* out, const char* output, own_kind kind, int n);

// Whether name is an own file of output; gives its kind.
bool is_own_file(const char* name, const char* output, own_kind* kind);

// The output of outputs (a null-terminated list) whose own file name is,
// giving its kind; or null.
const char* own_file_output(const char* name, const char* const* outputs, own_kind* kind);

// Sweeps the own files of the outputs named (a null-terminated list of at
// most max_outputs) as above; call it only under the exclusive lock.  Best
// effort: what cannot be removed or given back stays.
void sweep_own_files(const char* const* outputs);

#endif
