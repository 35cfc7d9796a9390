// SPDX-License-Identifier: MIT
// dsp_init_tables: the command line.  Computes both table sets and writes,
// into the output directory (the current one unless -o says otherwise), each
// table's include file and its dump, and with --header the declarations
// header (output_names.h names them all).  Success prints nothing (but
// that it waits for another run, where it does, and the other layout's
// include files it finds there) and exits 0; a failure is
// reported on stderr, exits 1 and leaves every output file as it was; a
// wrong command line exits 2.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <getopt.h>

#include "output/capacity.h"
#include "output/declarations_header.h"
#include "output/outputs.h"
#include "output/report.h"
#include "program.h"
#include "run.h"

#ifndef DSP_INIT_TABLES_VERSION
#error "the build defines DSP_INIT_TABLES_VERSION, the project's version"
#endif

namespace {

// The usage text, given the include files' names, the dumps' and the
// header's.
constexpr char usage_format[] =
    "Usage: dsp_init_tables [options]\n"
    "\n"
    "Computes the power-of-two tables of the DSP program and writes eight files\n"
    "into the output directory (by default the current directory):\n"
    "  %s\n"
    "      C include files, each defining one sparse const int array\n"
    "  %s\n"
    "      raw dumps of the whole tables, 33 x 8192 little-endian int32 each\n"
    "They replace the files of those names all together or not at all.\n"
    "\n"
    "Options (a long one may be shortened to any beginning that names only it;\n"
    "\"--\" ends the options):\n"
    "  -o, --output-dir=DIR  write into DIR, an existing directory (also -oDIR,\n"
    "                        -o DIR, --output-dir DIR)\n"
    "      --check           write nothing; compare the files in the output\n"
    "                        directory with those a run would write\n"
    "      --header          also write %s, which declares the\n"
    "                        arrays, their element counts and where rows start\n"
    "      --no-dumps        write (or with --check, compare) the include files\n"
    "                        only, and the header with --header\n"
    "      --layout=LAYOUT   the include files' layout: int (the default), or\n"
    "                        compact, a third less flash: in place of the four\n"
    "                        above, %s, whose arrays are of\n"
    "                        <stdint.h>'s int32_t, uint8_t and int16_t\n"
    "      --wait=SECONDS    wait at most SECONDS (such as 2 or 2.5) for\n"
    "                        another run in the output directory, then fail;\n"
    "                        by default a run waits as long as it takes\n"
    "      --no-wait         the same as --wait=0\n"
    "      --local-lock      run where the output directory's lock holds for one\n"
    "                        mount only (FUSE: sshfs, bindfs...), which is\n"
    "                        refused otherwise: take care that no other run\n"
    "                        reaches the folder through another mount or host\n"
    "      --sync            put the files on the disk before exiting 0, so that\n"
    "                        a power cut after the run keeps them (build\n"
    "                        systems pass it); a check ignores it\n"
    "  -h, --help            print this help and exit\n"
    "      --version         print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0    done; with --check, every file is current\n"
    "  1    a file could not be written (none was changed); with --check, a\n"
    "       file is missing or differs (each is named on stderr)\n"
    "  2    a wrong command line\n"
    "  128+n  ended by signal n (no file was changed, or all were; only\n"
    "         SIGKILL can end a run halfway: run it again, or --check)\n";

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
    long long wait_ms = wait_forever; // for another run in the directory
    bool local_lock = false;
    bool sync = false; // the set on the disk before the run ends
    layout include_layout = layout::int_arrays;
};

// The long options, each also accepted as any unambiguous beginning of its
// name; the values of those without a letter are past any character.
enum : int {
    check_option = 256,
    header_option,
    no_dumps_option,
    version_option,
    wait_option,
    no_wait_option,
    local_lock_option,
    layout_option,
    sync_option
};
constexpr option long_options[] = {
    {"output-dir", required_argument, nullptr, 'o'},
    {"check", no_argument, nullptr, check_option},
    {"header", no_argument, nullptr, header_option},
    {"no-dumps", no_argument, nullptr, no_dumps_option},
    {"wait", required_argument, nullptr, wait_option},
    {"no-wait", no_argument, nullptr, no_wait_option},
    {"local-lock", no_argument, nullptr, local_lock_option},
    {"layout", required_argument, nullptr, layout_option},
    {"sync", no_argument, nullptr, sync_option},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, version_option},
    {nullptr, 0, nullptr, 0},
};

// Reports arg, a long option getopt_long did not take: ambiguous (naming
// every option it begins), given a value it takes none of, or unknown.
void report_long_option(const char* arg)
{
    const char* name = arg + 2;
    const std::size_t length = std::strcspn(name, "=");
    int matches = 0;
    for (const option* o = long_options; o->name != nullptr; ++o)
        matches += std::strncmp(o->name, name, length) == 0;
    if (matches > 1) {
        std::fprintf(stderr, "dsp_init_tables: option '--%.*s' is ambiguous; it may be",
                     static_cast<int>(length), name);
        const char* separator = " ";
        for (const option* o = long_options; o->name != nullptr; ++o)
            if (std::strncmp(o->name, name, length) == 0) {
                std::fprintf(stderr, "%s'--%s'", separator, o->name);
                separator = ", ";
            }
        std::fputs(" (try --help)\n", stderr);
    } else if (matches == 1 && name[length] == '=') {
        for (const option* o = long_options; o->name != nullptr; ++o)
            if (std::strncmp(o->name, name, length) == 0)
                std::fprintf(stderr, "dsp_init_tables: option '--%s' takes no value (try --help)\n", o->name);
    } else {
        std::fprintf(stderr, "dsp_init_tables: unknown argument '%s' (try --help)\n", arg);
    }
}

// Reads text, a number of seconds written with digits and at most one
// decimal point ("2", "2.5", ".5"), into *ms, rounded up; false if it is
// none.  A wait longer than a long long's milliseconds (290 million years)
// is a wait for as long as it takes.
bool read_seconds(const char* text, long long* ms)
{
    int digits = 0, points = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c >= '0' && *c <= '9')
            ++digits;
        else if (*c == '.')
            ++points;
        else
            return false;
    }
    if (digits == 0 || points > 1)
        return false;
    // The C locale's decimal point: the program never sets another.
    const double seconds = std::strtod(text, nullptr);
    constexpr double longest = 9.0e15; // seconds
    if (seconds > longest) {
        *ms = wait_forever;
        return true;
    }
    // Up to the next whole millisecond: at most 9.0e18, which a long long holds.
    *ms = static_cast<long long>(seconds * 1000);
    *ms += static_cast<double>(*ms) < seconds * 1000 ? 1 : 0;
    return true;
}

// Reads the command line into o with the C library's getopt_long, as other
// programs read theirs: -oDIR, -o DIR, --output-dir=DIR, --output-dir DIR,
// any unambiguous beginning of a long option, options in any order, "--"
// ending them.  The program takes no operand.  getopt_long is in glibc,
// musl, the BSDs and macOS, and in mingw-w64's runtime, with which the
// Windows program is built; its messages differ between them, so the
// program writes its own.  False (reported) on a wrong command line.
bool parse_command_line(int argc, char** argv, options& o)
{
    const char* option_name = nullptr; // the one that named the output directory
    opterr = 0;
    for (;;) {
        int long_index = -1; // set only when a long option is taken
        // The leading ':' tells a missing directory from an unknown option.
        const int letter = getopt_long(argc, argv, ":o:h", long_options, &long_index);
        if (letter == -1)
            break;
        switch (letter) {
        case 'o':
            o.output_dir = optarg;
            option_name = long_index >= 0 ? "--output-dir" : "-o";
            break;
        case check_option:
            o.check = true;
            break;
        case header_option:
            o.header = true;
            break;
        case no_dumps_option:
            o.dumps = false;
            break;
        case 'h':
            o.help = true;
            break;
        case version_option:
            o.version = true;
            break;
        case wait_option:
            if (!read_seconds(optarg, &o.wait_ms)) {
                std::fprintf(stderr,
                             "dsp_init_tables: option '--wait' needs a number of seconds, not '%s' (try --help)\n",
                             optarg);
                return false;
            }
            break;
        case no_wait_option:
            o.wait_ms = 0;
            break;
        case local_lock_option:
            o.local_lock = true;
            break;
        case sync_option:
            o.sync = true;
            break;
        case layout_option: {
            int k = 0; // the layout of that name
            while (k < layout_count && std::strcmp(optarg, layouts[k].option) != 0)
                ++k;
            if (k == layout_count) {
                std::fprintf(stderr,
                             "dsp_init_tables: option '--layout' needs int or compact, not '%s' (try --help)\n",
                             optarg);
                return false;
            }
            o.include_layout = static_cast<layout>(k);
            break;
        }
        case ':':
            // The last argument, without its directory; or, from the BSD
            // getopt_long of mingw-w64, a long option given a value it takes
            // none of.
            if (optopt == wait_option) {
                std::fputs("dsp_init_tables: option '--wait' needs a number of seconds (try --help)\n", stderr);
                return false;
            }
            if (optopt == layout_option) {
                std::fputs("dsp_init_tables: option '--layout' needs int or compact (try --help)\n", stderr);
                return false;
            }
            if (optopt != 'o') {
                report_long_option(argv[optind - 1]);
                return false;
            }
            std::fprintf(stderr, "dsp_init_tables: option '%s' needs a directory (try --help)\n",
                         argv[optind - 1][1] == '-' ? "--output-dir" : "-o");
            return false;
        default: // '?'
            // A long option that went wrong sets optopt to 0 (unknown or
            // ambiguous) or to its value (given one it takes none of), and
            // is behind optind; -h never goes wrong.
            if (optopt == 0 || optopt >= check_option || optopt == 'h')
                report_long_option(argv[optind - 1]);
            else
                std::fprintf(stderr, "dsp_init_tables: unknown argument '-%c' (try --help)\n", optopt);
            return false;
        }
    }
    if (optind < argc) {
        std::fprintf(stderr, "dsp_init_tables: unknown argument '%s' (try --help)\n", argv[optind]);
        return false;
    }
    // An empty directory is most likely an unset variable in a makefile:
    // never taken for the current directory.
    if (o.output_dir != nullptr && *o.output_dir == '\0') {
        std::fprintf(stderr, "dsp_init_tables: option '%s' needs a directory, not an empty one (try --help)\n",
                     option_name);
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

// Prints the usage text on stdout; false (reported) if it cannot be
// written.
bool print_usage()
{
    char names[2][table_count * max_name] = {};
    for (int t = 0; t < table_count; ++t)
        for (int kind = 0; kind < 2; ++kind) {
            char* end = names[kind] + std::strlen(names[kind]);
            std::snprintf(end, sizeof names[kind] - static_cast<std::size_t>(end - names[kind]), "%s%s",
                          t > 0 ? " " : "", kind == 0 ? include_name(t) : dump_name(t));
        }
    char text[sizeof usage_format + sizeof names + 2 * max_name];
    std::snprintf(text, sizeof text, usage_format, names[0], names[1], header_name,
                  described(layout::compact).header_files);
    return print(text);
}

} // namespace

int program_main(int argc, char** argv)
{
    options o;
    if (!parse_command_line(argc, argv, o))
        return 2;
    if (o.help || o.version)
        return (o.help ? print_usage() : print(version)) ? EXIT_SUCCESS : EXIT_FAILURE;
    // Interrupts are handled from here on, a wait for another run included.
    install_output_guards();
    report_begin();
    // What the program is doing, and where, for the last guard below.
    const char* doing = "opening the output directory";
    const char* where = o.output_dir != nullptr ? o.output_dir : ".";
    if (!set_output_directory(o.output_dir, o.check, output_names, o.wait_ms, o.local_lock, o.sync)) {
        say_unsaid_failure(doing, where);
        return EXIT_FAILURE;
    }
    doing = o.check ? "comparing the files" : "writing the files";
    declared_array arrays[table_count];
    const bool ok = write_tables(arrays, o.include_layout, o.dumps) &&
                    (!o.header || write_declarations_header(header_name, arrays, table_count, o.include_layout));
    if (!ok)
        discard_outputs();
    else if (!o.check)
        doing = "committing the files";
    const bool done = ok && commit_outputs();
    // The other layout's include files, which an earlier run may have
    // written there, are the user's to remove: said, not touched; and a
    // check says which layout compares them, whatever it found.
    if (done || (ok && o.check))
        report_other_layouts(o.include_layout, o.check);
    // The lock is let go with the directory, before the program ends.
    close_output_directory();
    // Every failure names its cause where it happens; should one ever go
    // unsaid, a run that fails still says which step failed.
    if (!done)
        say_unsaid_failure(doing, where);
    return done ? EXIT_SUCCESS : EXIT_FAILURE;
}
