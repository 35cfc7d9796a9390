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

// Writes "dsp_init_tables: <format, with its arguments>" and a line end to
// stderr at once: a failure that is reported where it happens.
void say_failure(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Forgets what has been said: a program's run begins (tests run several in
// one process).
void report_begin();

// The last guard of a run or check that fails: where no failure or finding
// has been written to stderr since the program began, writes
// "dsp_init_tables: <what> in <directory> failed: reason unknown", so that
// no failure is ever silent.
void say_unsaid_failure(const char* what, const char* directory);

#endif
