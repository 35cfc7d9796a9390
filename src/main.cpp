// SPDX-License-Identifier: MIT
// dsp_init_tables: the command line.  Computes both table sets and writes,
// into the output directory (the current one unless -o says otherwise), each
// table's include file and its dump:
//   dsp_init_tpb0.inc  tpb0.dmp  dsp_init_tpbp0.inc  tpbp0.dmp
//   dsp_init_tpmb0.inc tpmb0.dmp dsp_init_tpmbp0.inc tpmbp0.dmp
// and with --header the declarations header dsp_init_tables.h.  Success
// prints nothing and exits 0; a failure is reported on stderr, exits 1 and
// leaves every output file as it was; a wrong command line exits 2.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output/declarations_header.h"
#include "output/outputs.h"
#include "run.h"

#ifndef DSP_INIT_TABLES_VERSION
#error "the build defines DSP_INIT_TABLES_VERSION, the project's version"
#endif

namespace {

constexpr char usage[] =
    "Usage: dsp_init_tables [options]\n"
    "\n"
    "Computes the power-of-two tables of the DSP program and writes eight files\n"
    "into the output directory (by default the current directory):\n"
    "  dsp_init_tpb0.inc dsp_init_tpbp0.inc dsp_init_tpmb0.inc dsp_init_tpmbp0.inc\n"
    "      C include files, each defining one sparse const int array\n"
    "  tpb0.dmp tpbp0.dmp tpmb0.dmp tpmbp0.dmp\n"
    "      raw dumps of the whole tables, 33 x 8192 little-endian int32 each\n"
    "They replace the files of those names all together or not at all.\n"
    "\n"
    "Options:\n"
    "  -o, --output-dir DIR  write into DIR, an existing directory\n"
    "      --check           write nothing; compare the files in the output\n"
    "                        directory with those a run would write\n"
    "      --header          also write dsp_init_tables.h, which declares the four\n"
    "                        arrays, their element counts and where rows start\n"
    "      --no-dumps        write (or with --check, compare) the include files\n"
    "                        only, and the header with --header\n"
    "  -h, --help            print this help and exit\n"
    "      --version         print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0    done; with --check, every file is current\n"
    "  1    a file could not be written (none was changed); with --check, a\n"
    "       file is missing or differs (each is named on stderr)\n"
    "  2    a wrong command line\n"
    "  128+n  ended by signal n (no file was changed, or all were)\n";

constexpr char version[] =
    "dsp_init_tables " DSP_INIT_TABLES_VERSION "\n"
    "Copyright (C) 2026 The dsp_init_tables authors\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// What the command line asks for.
struct options {
    const char* output_dir = nullptr;
    bool check = false;
    bool header = false;
    bool dumps = true;
    bool help = false;
    bool version = false;
};

// Reads the command line into o; false (reported) on a wrong one.
bool parse_command_line(int argc, char** argv, options& o)
{
    constexpr char output_dir_equals[] = "--output-dir=";
    const char* option = nullptr; // the one that named the output directory
    for (int k = 1; k < argc; ++k) {
        const char* arg = argv[k];
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            o.help = true;
        } else if (std::strcmp(arg, "--version") == 0) {
            o.version = true;
        } else if (std::strcmp(arg, "--check") == 0) {
            o.check = true;
        } else if (std::strcmp(arg, "--header") == 0) {
            o.header = true;
        } else if (std::strcmp(arg, "--no-dumps") == 0) {
            o.dumps = false;
        } else if (std::strcmp(arg, "-o") == 0 || std::strcmp(arg, "--output-dir") == 0) {
            if (k + 1 == argc) {
                std::fprintf(stderr, "dsp_init_tables: option '%s' needs a directory (try --help)\n", arg);
                return false;
            }
            o.output_dir = argv[++k];
            option = arg;
        } else if (std::strncmp(arg, output_dir_equals, sizeof output_dir_equals - 1) == 0) {
            o.output_dir = arg + sizeof output_dir_equals - 1;
            option = "--output-dir";
        } else {
            std::fprintf(stderr, "dsp_init_tables: unknown argument '%s' (try --help)\n", arg);
            return false;
        }
    }
    // An empty directory is most likely an unset variable in a makefile:
    // never taken for the current directory.
    if (o.output_dir != nullptr && *o.output_dir == '\0') {
        std::fprintf(stderr, "dsp_init_tables: option '%s' needs a directory, not an empty one (try --help)\n",
                     option);
        return false;
    }
    return true;
}

// Prints text on stdout; false (reported) if it cannot be written.
bool print(const char* text)
{
    std::fputs(text, stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    std::fprintf(stderr, "dsp_init_tables: write error: %s\n", std::strerror(errno));
    return false;
}

} // namespace

// The program, given its command line in UTF-8: on Windows wmain
// (windows/entry.cpp) converts the wide-character command line for it.
int program_main(int argc, char** argv);

int program_main(int argc, char** argv)
{
    options o;
    if (!parse_command_line(argc, argv, o))
        return 2;
    if (o.help || o.version)
        return print(o.help ? usage : version) ? EXIT_SUCCESS : EXIT_FAILURE;
    // Interrupts are handled from here on, a wait for another run included.
    install_output_guards();
    if (!set_output_directory(o.output_dir, o.check, output_names))
        return EXIT_FAILURE;
    declared_array arrays[table_count];
    const bool ok = write_tables(arrays, o.dumps) &&
                    (!o.header || write_declarations_header(header_name, arrays, table_count));
    if (!ok) {
        discard_outputs();
        return EXIT_FAILURE;
    }
    return commit_outputs() ? EXIT_SUCCESS : EXIT_FAILURE;
}

#ifndef _WIN32
int main(int argc, char** argv) { return program_main(argc, argv); }
#endif
