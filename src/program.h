// SPDX-License-Identifier: MIT
// The program as the platforms' entries call it.
#ifndef DSP_INIT_TABLES_PROGRAM_H
#define DSP_INIT_TABLES_PROGRAM_H

// Runs the program on its command line, given in UTF-8, and gives its exit
// status.  Each platform's entry (posix/entry.cpp, windows/entry.cpp)
// hands it that platform's command line.
int program_main(int argc, char** argv);

#endif
