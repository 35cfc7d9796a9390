// All-or-nothing output.  Every file of a run is written to a temporary of
// its own, "<name>.<process id>-<n>.tmp" in the same directory, created
// exclusively (never an existing file, never through a link).  Only a
// complete set is committed: each output name is replaced in one atomic
// move, and if any move fails, the ones already made are undone, so the
// names hold either all the old files or all the new ones.  Whatever fails,
// every temporary is removed; an interrupting signal (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT; Ctrl-C or a closed console on Windows) removes them too,
// and waits while the set is being committed.
//
// Failures are reported on stderr, after the clean-up, as
//   dsp_init_tables: cannot <action> <file>: <system's reason>
#ifndef DSP_INIT_TABLES_OUTPUT_FILES_H
#define DSP_INIT_TABLES_OUTPUT_FILES_H

#include <cstddef>
#include <cstdio>

// Most outputs one run can hold before they are committed.
constexpr int max_outputs = 8;

// Installs the signal handling above; file-size limits and broken pipes
// become ordinary errors instead of fatal signals.
void install_output_guards();

// Creates a new, exclusive temporary for the output name; null on failure.
std::FILE* begin_output(const char* name);

// Writes n bytes to the output's temporary; false (recorded) on failure.
bool write_output(std::FILE* stream, const void* bytes, std::size_t n);

// Flushes and closes the temporary and marks it complete; false (recorded)
// if this or any earlier write to it failed.
bool end_output(std::FILE* stream);

// Moves every temporary over its name, in order, all or nothing; on
// failure removes the temporaries and reports.
bool commit_outputs();

// Removes every temporary not yet committed, then reports any recorded
// failure.
void discard_outputs();

#endif
