// SPDX-License-Identifier: MIT
// The check: the outputs of a run compared, byte for byte, with the files
// of the same names in the output directory, which nothing changes.  Each
// name that does not hold exactly those bytes is recorded, in the order
// begun:
//   dsp_init_tables: <file> differs
//   dsp_init_tables: <file> differs only in its line ends (CR LF in place of LF)
//                                  (its bytes, with a carriage return before
//                                  each line feed: git's core.autocrlf)
//   dsp_init_tables: <file> is missing
//   dsp_init_tables: <file> is not a regular file     (never read)
//   dsp_init_tables: cannot read <file>: <reason>
// and first each file a killed run left beside them (own_files.h):
//   dsp_init_tables: <file> is left by a run that was killed (the next run
//   sweeps it)
// A symbolic link at a name is no regular file here, whatever it points
// to, as a run replaces it.
#ifndef DSP_INIT_TABLES_CHECK_H
#define DSP_INIT_TABLES_CHECK_H

#include "output_sink.h"

// The sink (output_sink.h) that compares.  Begun, an output's file is
// opened; a missing file is found only at its end,
// which records each name that does not hold exactly the bytes written;
// no finding stops the check.  The commit tells whether every file ended
// was current.
extern const output_sink checking_sink;

#endif
