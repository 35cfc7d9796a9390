// SPDX-License-Identifier: MIT
// The failure report.  Failures wait here until the clean-up is done (a
// closed stderr or a broken pipe must never stop the removal of a run's
// files), then go to stderr, one line each:
//   dsp_init_tables: <action> <file>: <reason>
//   dsp_init_tables: <file> <what>
// where <file> is the output directory as the user gave it, then the name;
// for the name "", the output directory itself ("." for the current one).
#ifndef DSP_INIT_TABLES_REPORT_H
#define DSP_INIT_TABLES_REPORT_H

#include "file_system.h"

// Names the output directory ahead of every file named (null: none).  The
// caller's string must live as long as the report is used.
void report_directory(const char* directory);

// Records "<action> <name>: <reason>"; with kept_in (a name too), the reason
// goes on "; its old content is in <kept_in>".
void report_failure(const char* action, const char* name, const char* reason,
                    const char* kept_in = nullptr);

// Records "<action> <name>: <the system's text for error>".
void report_system_failure(const char* action, const char* name, fs_error error);

// Records "<name> <what>".
void report_finding(const char* name, const char* what);

// Writes every record to stderr and forgets them; errors are ignored, as
// there is nowhere left to report them.
void print_report();

#endif
