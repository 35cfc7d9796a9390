// SPDX-License-Identifier: MIT
// Backups: before a name is replaced, what it holds is kept under one of the
// run's own backup names (own_files.h), so that a roll-back gives the name
// back its very file, with its owner, mode, times and identity: a hard link
// where one can be made, else the file itself renamed aside (fs_set_aside);
// never a copy.  A name that holds nothing needs no backup.
#ifndef DSP_INIT_TABLES_BACKUPS_H
#define DSP_INIT_TABLES_BACKUPS_H

#include "file_system.h"
#include "own_files.h"

struct backup {
    char name[max_own_name];
    bool exists;  // the backup name holds the old file
    bool renamed; // ... which no longer is at the output's name
};

// Keeps what output's name holds in *b (b->exists false when it holds
// nothing); false (recorded, nothing changed) for a directory, a FIFO, a
// device or a socket, or where the file can be neither linked nor renamed.
bool take_backup(const char* output, backup* b);

// Rolls output's name back to its old file from *b.  If the run has moved
// its own file there (moved; ours is that file's identity), the old file
// replaces it, or where there was none it is removed; but a name that holds
// another file by now is left as it is.  If not, a file renamed aside goes
// back where the name still holds nothing.  Failures are recorded, naming
// the backup that keeps the old content, which then stays.
void give_back(const char* output, backup* b, bool moved, const fs_identity& ours);

// Removes the backup after a commit; recorded if it stays.
void drop_backup(backup* b);

#endif
