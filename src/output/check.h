// SPDX-License-Identifier: MIT
// The check: the outputs of a run compared, byte for byte, with the files
// of the same names in the output directory, which nothing changes.  Each
// name that does not hold exactly those bytes is recorded, in the order
// begun:
//   dsp_init_tables: <file> differs
//   dsp_init_tables: <file> is missing
//   dsp_init_tables: <file> is not a regular file     (never opened)
//   dsp_init_tables: cannot read <file>: <reason>
#ifndef DSP_INIT_TABLES_CHECK_H
#define DSP_INIT_TABLES_CHECK_H

#include "byte_pieces.h"

// Begins comparing with the file at name (a link is followed): the output's
// number; never fails, as a missing file is only found at the end.
int check_begin(const char* name);

// Compares the pieces' bytes, next in the file (whether they last past
// the call does not matter here).
bool check_write(int output, const byte_piece* pieces, int count, bool lasting);

// Ends the comparison, recording the file unless it holds exactly the bytes
// written; true, as a finding does not stop the check.
bool check_end(int output);

// Whether every file ended so far was current; then forgets every output.
bool check_commit();

// Forgets every output, closing what is open.
void check_discard();

#endif
