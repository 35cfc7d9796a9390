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
#ifndef DSP_INIT_TABLES_STAGING_H
#define DSP_INIT_TABLES_STAGING_H

#include <cstddef>

// Most outputs one run can hold before they are committed: the eight
// tables' files and the declarations header.
constexpr int max_outputs = 9;

// Installs the signal handling above; file-size limits and broken pipes
// become ordinary errors instead of fatal signals.
void install_output_guards();

// Directs the outputs into directory (null or "" for the current one) and,
// when check_only, compares them with the files there instead of writing;
// false (reported) if directory is not an existing directory.
bool set_output_directory(const char* directory, bool check_only);

// Starts the output name: a new, exclusive temporary, or when checking, the
// existing file to compare with.  Returns the output's number (0, 1, ... in
// the order begun, which is the order of the final moves), or -1 (recorded)
// on failure.  All outputs of a run may be open at once.
int begin_output(const char* name);

// Writes n bytes to the output's temporary at once, unbuffered (compares
// them, when checking); false (recorded) on failure.
bool write_output(int output, const void* bytes, std::size_t n);

// Closes the output's temporary and marks it complete (ends the comparison,
// when checking); false (recorded) if this or any earlier write to it
// failed, or when checking, if the file is missing or differs:
//   dsp_init_tables: <file> is missing
//   dsp_init_tables: <file> differs
bool end_output(int output);

// Moves every temporary over its name, in order, all or nothing; on
// failure removes the temporaries and reports.  When checking, reports
// what differs and is true if nothing does.
bool commit_outputs();

// Removes every temporary not yet committed, then reports any recorded
// failure.
void discard_outputs();

#endif
