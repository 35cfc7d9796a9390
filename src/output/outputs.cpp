// SPDX-License-Identifier: MIT
// The outputs: the sink in use, and the output directory.
#include "outputs.h"

#include <cstdio>

#include "check.h"
#include "file_system.h"
#include "interrupts.h"
#include "leftovers.h"
#include "report.h"
#include "staged_set.h"

namespace {

struct output_sink {
    int (*begin)(const char* name);
    bool (*write)(int output, const byte_piece* pieces, int count);
    bool (*end)(int output);
};

constexpr output_sink staging_sink = {stage_begin, stage_write, stage_end};
constexpr output_sink checking_sink = {check_begin, check_write, check_end};

const output_sink* sink = &staging_sink;

} // namespace

bool set_output_directory(const char* directory, bool check_only)
{
    sink = check_only ? &checking_sink : &staging_sink;
    fs_error error = 0;
    if (!fs_open_directory(directory, &error)) {
        char reason[192];
        std::fprintf(stderr, "dsp_init_tables: cannot use the output directory %s: %s\n",
                     directory ? directory : ".", fs_error_text(error, reason, sizeof reason));
        return false;
    }
    report_directory(directory);
    return true;
}

void close_output_directory()
{
    sink = &staging_sink;
    report_directory(nullptr);
    fs_close_directory();
}

void install_output_guards() { install_interrupt_handling(stage_remove_now); }

void remove_leftovers_of(const char* const* names)
{
    if (sink == &staging_sink)
        remove_leftovers(names);
}

int begin_output(const char* name) { return sink->begin(name); }

bool write_output(int output, const void* bytes, std::size_t n)
{
    const byte_piece piece = {bytes, n};
    return write_output_pieces(output, &piece, 1);
}

bool write_output_pieces(int output, const byte_piece* pieces, int count)
{
    return output >= 0 && sink->write(output, pieces, count);
}

bool end_output(int output) { return output >= 0 && sink->end(output); }

bool commit_outputs()
{
    bool ok;
    if (sink == &checking_sink) {
        ok = !report_pending();
        check_finish();
    } else {
        ok = stage_commit();
    }
    print_report();
    return ok;
}

void discard_outputs()
{
    if (sink == &checking_sink)
        check_finish();
    else
        stage_discard();
    print_report();
}
