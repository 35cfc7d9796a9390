// SPDX-License-Identifier: MIT
// The program's entry on Windows: the command line as the system keeps it,
// in UTF-16, turned into UTF-8 for program_main, so that a directory's name
// reaches the file system exactly, whatever the console's code page; the
// narrow command line would map a character its code page lacks to
// another ("Ω" to "O") or to "?".
#include <cstdio>
#include <cstdlib>

#include <windows.h>

#include "program.h"

int wmain(int argc, wchar_t** wargv)
{
    char** argv = static_cast<char**>(std::calloc(static_cast<std::size_t>(argc) + 1, sizeof(char*)));
    for (int k = 0; argv != nullptr && k < argc; ++k) {
        // An unpaired surrogate, which UTF-8 cannot carry, becomes U+FFFD:
        // such a name then names no file, and nothing is done to another.
        const int n = WideCharToMultiByte(CP_UTF8, 0, wargv[k], -1, nullptr, 0, nullptr, nullptr);
        argv[k] = n > 0 ? static_cast<char*>(std::malloc(static_cast<std::size_t>(n))) : nullptr;
        if (argv[k] == nullptr || WideCharToMultiByte(CP_UTF8, 0, wargv[k], -1, argv[k], n, nullptr, nullptr) == 0)
            argv = nullptr;
    }
    if (argv == nullptr) {
        std::fputs("dsp_init_tables: cannot read the command line\n", stderr);
        return EXIT_FAILURE;
    }
    return program_main(argc, argv);
}
