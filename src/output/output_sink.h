// SPDX-License-Identifier: MIT
// Where the outputs of a run go: a sink, which takes numbered outputs that
// take bytes in turn and end, then one commit.  Two sinks implement it:
// staging_sink (staged_set.h) writes, checking_sink (check.h) compares and
// writes nothing.  Each operation's contract is written here once; each
// sink's header says what it does within it.
#ifndef DSP_INIT_TABLES_OUTPUT_SINK_H
#define DSP_INIT_TABLES_OUTPUT_SINK_H

#include "byte_pieces.h"

struct output_sink {
    // The output directory's lock: shared (checks never block each other)
    // or whole.
    bool shared_lock;

    // Once the directory is opened: the names of every output the run may
    // begin, a null-terminated list, or null; whether the directory's lock
    // is held (fs_lock_directory), without which no file there is known to
    // be a dead run's; and whether what the run leaves at those names must
    // be on the disk before the commit returns (sync_to_disk).
    void (*open)(const char* const* names, bool locked, bool sync_to_disk);

    // Begins the output name: its number (0, 1, ... in the order begun,
    // which is the order of the final moves), or -1 (recorded) on failure.
    // All outputs of a run may be open at once.
    int (*begin)(const char* name);

    // Appends the pieces' bytes to the output, in order; false (recorded)
    // on failure, and from then on for every write to it.  With lasting,
    // the bytes stay as they are until the output ends, and need not be
    // copied; else they may change once the call returns.
    bool (*write)(int output, const byte_piece* pieces, int count, bool lasting);

    // Ends the output; false (recorded) if a write to it failed.  A
    // finding of a check (a file that differs) is no failure here: every
    // output is ended, and the commit tells.
    bool (*end)(int output);

    // Writing: commits every output, all or nothing.  Checking: whether
    // every file is current.  False (recorded) otherwise; the sink holds no
    // output afterwards.
    bool (*commit)();

    // Forgets every output not committed, removing what the sink made.
    void (*discard)();
};

#endif
