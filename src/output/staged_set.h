// SPDX-License-Identifier: MIT
// The staged set, its commit and roll-back.  Every output of a run is first
// compared with the regular file at its name, its bytes held as they are
// given; at the first byte that differs it gets a temporary of its own
// (own_files.h: created exclusively, never through a link), which receives
// the held bytes and the rest, all of them the run's own.  An output whose
// name holds exactly its bytes is left untouched: content, times and
// identity.  It needs no temporary, unless more bytes compared the same
// than can be held: the temporary is then made at once and the comparison
// goes on, and it is removed if the name holds every byte.  One output is
// compared at a time; another begun meanwhile gets its temporary at once.
// A compared file is closed as soon as its comparison is decided.
//
// Only a complete set is committed, all or nothing, with interrupts held
// throughout:
//   1. a name left untouched must still hold the file compared, of the
//      same size and change time, or the run fails (another program
//      replaced or changed it meanwhile);
//   2. each name to be replaced that holds something gets a backup
//      (backups.h); a directory, a FIFO, a device or a socket there, or a
//      file that can be neither linked nor renamed, fails the run here,
//      before anything is moved;
//   3. each temporary replaces its name in one atomic move, in the order
//      begun; when syncing, the directory is then synced (fs_sync_directory);
//   4. if any step fails, every name gets its old file back (backups.h).
// When syncing (--sync), each temporary is synced as it is closed, before
// it can replace its name, and each file left untouched is synced when its
// comparison ends: a sync that fails fails the run, before anything is
// moved.  So a commit that succeeds has put every file of the set, and the
// names that hold them, on the disk; the clean-up after it (the backups
// removed) is not synced: a power cut may leave backups, which the next
// run sweeps (own_files.h).
// Whatever fails, the temporaries and backups are removed; an interrupt
// removes the temporaries too.  Failures are recorded in the report.  The
// caller holds the output directory's lock exclusively.
#ifndef DSP_INIT_TABLES_STAGED_SET_H
#define DSP_INIT_TABLES_STAGED_SET_H

#include "output_sink.h"

// The sink (output_sink.h) that writes, as above.  A write that is not
// lasting is held by a copy while its output is compared.  A backup that
// cannot be removed after a commit is recorded, and the commit stands.
extern const output_sink staging_sink;

// Removes the set's temporaries from a signal handler: async-signal-safe.
void stage_remove_now();

#endif
