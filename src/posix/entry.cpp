// SPDX-License-Identifier: MIT
// The program's entry on POSIX systems: the command line as it comes, in
// the bytes the file system takes.
#include "program.h"

int main(int argc, char** argv) { return program_main(argc, argv); }
