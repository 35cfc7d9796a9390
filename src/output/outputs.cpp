// SPDX-License-Identifier: MIT
// The outputs: the sink in use, and the output directory.
#include "outputs.h"

#include <cstdio>

#include "check.h"
#include "file_system.h"
#include "interrupts.h"
#include "own_files.h"
#include "report.h"
#include "staged_set.h"

namespace {

const output_sink* sink = &staging_sink;

const char* directory_given = ".";

// A run that finds the directory locked by another waits for its turn:
// quietly for a second, then, having said so once, as long as it may.
// While it may stop waiting, it asks for the lock again every
// lock_retry_ms (no system offers a lock wait with a deadline that all
// take: flock() has none); a wait as long as it takes ends, once said, in
// the system's own wait, which lets the run in as soon as the other lets
// go.
constexpr long long quiet_wait_ms = 1000;
constexpr long long lock_retry_ms = 20;

// Takes the directory's lock, shared or whole, waiting for it as above at
// most wait_ms (or wait_forever), on the clock of the file system's calls;
// false if it cannot be had, with *busy set where another run held it all
// that time.
bool lock_directory(bool shared, long long wait_ms, bool* busy, fs_error* error)
{
    const bool bounded = wait_ms != wait_forever;
    const long long start = fs_clock_ms();
    for (bool said = false;;) {
        if (fs_lock_directory(shared, false, busy, error))
            return true;
        if (!*busy)
            return false;
        // The time counts from the first try: the quiet second is part of
        // the wait, not added to it.
        const long long waited = fs_clock_ms() - start;
        if (bounded && waited >= wait_ms)
            return false;
        if (!said && waited >= quiet_wait_ms) {
            std::fprintf(stderr, "dsp_init_tables: waiting for another run in %s to finish\n", directory_given);
            said = true;
            if (!bounded)
                return fs_lock_directory(shared, true, busy, error);
        }
        // The last pause ends at the deadline.
        const long long left = bounded ? wait_ms - waited : lock_retry_ms;
        fs_pause(left < lock_retry_ms ? left : lock_retry_ms);
    }
}

} // namespace

bool set_output_directory(const char* directory, bool check_only, const char* const* names, long long wait_ms,
                          bool local_lock, bool sync_to_disk)
{
    sink = check_only ? &checking_sink : &staging_sink;
    directory_given = directory ? directory : ".";
    fs_error error = 0;
    bool busy = false;
    const char* failed = nullptr;
    const char* why = nullptr; // the reason, where it is not the system's
    if (!fs_open_directory(directory, &error)) {
        failed = "use";
    } else if (!local_lock && fs_lock_covers_one_mount()) {
        failed = "lock";
        why = "its file system (FUSE) locks it for this mount only, so a run through another mount would not "
              "wait (--local-lock to run with such a lock)";
    } else if (!lock_directory(sink->shared_lock, wait_ms, &busy, &error)) {
        failed = "lock";
        why = busy ? "another run is using it" : nullptr;
    }
    if (failed != nullptr) {
        char reason[192];
        say_failure("cannot %s the output directory %s: %s", failed, directory_given,
                    why ? why : fs_error_text(error, reason, sizeof reason));
        fs_close_directory();
        return false;
    }
    report_directory(directory);
    sink->open(names, fs_holds_lock(), sync_to_disk);
    return true;
}

void close_output_directory()
{
    sink->discard();
    sink = &staging_sink;
    sink->open(nullptr, false, false); // the current directory: nothing to sweep, nor to sync
    report_directory(nullptr);
    fs_close_directory();
}

void install_output_guards() { install_interrupt_handling(stage_remove_now); }

int begin_output(const char* name) { return sink->begin(name); }

bool write_output(int output, const void* bytes, std::size_t n)
{
    const byte_piece piece = {bytes, n};
    return output >= 0 && sink->write(output, &piece, 1, false);
}

bool write_output_pieces(int output, const byte_piece* pieces, int count)
{
    return output >= 0 && sink->write(output, pieces, count, true);
}

bool end_output(int output) { return output >= 0 && sink->end(output); }

bool commit_outputs()
{
    const bool ok = sink->commit();
    print_report();
    return ok;
}

void discard_outputs()
{
    sink->discard();
    print_report();
}

void report_present(const char* const* names, const char* what)
{
    for (; *names != nullptr; ++names) {
        fs_status status;
        fs_error error;
        if (fs_look(*names, &status, &error) && status.kind != fs_kind::absent)
            report_finding(*names, what);
    }
    print_report();
}
