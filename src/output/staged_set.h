// SPDX-License-Identifier: MIT
// The staged set: every file of a run is written to a temporary of its own,
// "<name>.<process id>-<n>.tmp" in the output directory, created exclusively
// (never an existing file, never through a link) and marked as this run's.
// Only a complete set is committed, all or nothing:
//   1. each name that holds something gets a backup, a second name
//      "<name>.<process id>-<n>.old": a hard link, or where none can be made,
//      a copy of a regular file (opened without following a link or
//      blocking); anything else there (a directory, a FIFO, a device, a
//      socket, a link that cannot be linked) or a name that cannot be looked
//      at fails the run here, before anything is moved;
//   2. each temporary replaces its name in one atomic move, in the order
//      begun, with interrupts held;
//   3. if a move fails, every name moved so far gets its backup back (or is
//      removed where it held nothing), but only while it still holds this
//      run's file: a name another run has replaced since is left alone.
// A name whose regular file already holds exactly the output's bytes (it is
// compared with them as they are given) is left untouched: its content,
// time stamps and inode stay, and no temporary is written for it.  An
// output gets its temporary at the first byte that differs, beginning with
// the bytes before it read back from that file; and at the commit, if
// another program has replaced the file since.  Whatever fails, the
// temporaries and backups are removed; an interrupt before the moves
// removes them too.  Failures are recorded in the report.
#ifndef DSP_INIT_TABLES_STAGED_SET_H
#define DSP_INIT_TABLES_STAGED_SET_H

#include "byte_pieces.h"

// Begins the output name: the output's number (0, 1, ... in the order
// begun, the order of the moves), or -1 (recorded) on failure.
int stage_begin(const char* name);

// Appends the pieces' bytes to the output, unbuffered: to its temporary, or
// compared with the file at its name while that holds the same bytes so
// far; false (recorded) on failure, and from then on for every write to it.
bool stage_write(int output, const byte_piece* pieces, int count);

// Ends the output, closing its temporary; false (recorded) if this or any
// write to it failed.
bool stage_end(int output);

// Commits the set as above; false (recorded) if it is not committed.  A
// backup that cannot be removed after a commit is recorded, and the commit
// stands.  The set is empty afterwards.
bool stage_commit();

// Removes every temporary and backup of the set, and empties it.
void stage_discard();

// Removes the set's files from a signal handler: async-signal-safe.
void stage_remove_now();

#endif
