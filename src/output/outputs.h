// SPDX-License-Identifier: MIT
// The outputs of a run, as the writers see them: numbered outputs that take
// bytes in turn and end, then one commit.  Two sinks take them:
//   writing (staged_set.h): every output goes to a temporary, and only a
//     complete set replaces the files of those names, all or nothing;
//   checking (check.h): every output is compared with the file of that
//     name, and nothing is written.
// Runs into one directory take turns: a writing run holds the directory's
// lock exclusively from before its first look at a name to after its last
// clean-up; checks hold it shared, so they never block each other and
// never see a set half committed.
// Failures are reported on stderr, after the clean-up, as
//   dsp_init_tables: cannot <action> <file>: <system's reason>
#ifndef DSP_INIT_TABLES_OUTPUTS_H
#define DSP_INIT_TABLES_OUTPUTS_H

#include <cstddef>

#include "byte_pieces.h"

// How long a run waits for another at most: as long as it takes.
constexpr long long wait_forever = -1;

// Opens directory (null for the current one) for the outputs with the sink,
// checking when check_only, and takes its lock, waiting for another run
// there at most wait_ms milliseconds (or wait_forever), which it says once
// on stderr after about a second.  A lock that would hold for this mount
// of the folder only (fs_lock_covers_one_mount) is refused unless
// local_lock.  When writing, then sweeps what dead runs left of the
// outputs named (a null-terminated list, or null: none; own_files.h).
// False (reported) if directory is no existing directory or cannot be
// locked in time.  With sync_to_disk, a run's commit returns true only once
// every file it leaves at those names, and the names themselves, are on
// the disk (staged_set.h); a check writes nothing, and ignores it.
bool set_output_directory(const char* directory, bool check_only, const char* const* names = nullptr,
                          long long wait_ms = wait_forever, bool local_lock = false,
                          bool sync_to_disk = false);

// Forgets every output not committed, closes the output directory, which
// releases its lock, and chooses writing into the current directory,
// without syncing.
void close_output_directory();

// Installs the interrupt handling (interrupts.h) that removes the run's
// files; writes past a file-size limit or into a broken pipe fail as
// ordinary errors.
void install_output_guards();

// The operations of the sink in use (output_sink.h):

// Begins the output name.
int begin_output(const char* name);

// Appends n bytes to the output; they may change once it returns.
bool write_output(int output, const void* bytes, std::size_t n);

// Appends the pieces' bytes to the output, in one system call where the
// system allows; they must stay as they are until the output ends.
bool write_output_pieces(int output, const byte_piece* pieces, int count);

// Ends the output.
bool end_output(int output);

// Ends the set (commits it, or tells whether every file is current), then
// reports what was recorded.
bool commit_outputs();

// Forgets every output not committed, then reports what was recorded.
void discard_outputs();

// Reports, as "<file> <what>", each of names (a null-terminated list) that
// the output directory holds.
void report_present(const char* const* names, const char* what);

#endif
