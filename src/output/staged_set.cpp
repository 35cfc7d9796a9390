// SPDX-License-Identifier: MIT
// The staged set, its commit and roll-back, on the file system interface.
#include "staged_set.h"

#include <csignal>
#include <cstring>

#include "backups.h"
#include "capacity.h"
#include "file_compare.h"
#include "file_system.h"
#include "interrupts.h"
#include "own_files.h"
#include "report.h"

namespace {

// One output of the run.  The name is copied: the caller's string need not
// outlive the call.
struct staged_output {
    char name[max_name];
    char temp_name[max_own_name];
    fs_file file;         // the open temporary, or fs_no_file
    fs_identity identity; // the temporary's, to know it again after the move
    bool failed;          // a write has failed (recorded)
    bool complete;        // all bytes given, and the temporary (if any) closed
    bool moved;           // the temporary has replaced the name
    // The regular file at the name when the output began, while it holds
    // every byte given so far (compared, and held in held_pieces); closed
    // once that is decided.
    fs_file current;
    fs_status current_status; // as opened: its identity and version
    bool unchanged;       // the name holds exactly these bytes: left alone
    backup old;
    // Read by the signal handler: whether the temporary may exist.
    volatile std::sig_atomic_t has_temp;
};

staged_output staged[max_outputs];
// Whether the set goes to the disk before its commit returns (--sync).
bool syncing = false;
// Entries below staged_count may have files on disk.  The handler reads it;
// it grows only while interrupts are held.
volatile std::sig_atomic_t staged_count = 0;

// The bytes given so far to the output being compared (held_by, or -1),
// as pieces, in order: what its temporary begins with if a later byte
// differs.  Never read back from the file compared, which another program
// may change meanwhile.  Bytes that may change after their write are
// copied; bytes that last are held where they are.
byte_piece held_pieces[max_held_pieces];
int held_count = 0;
unsigned char held_copies[max_held_copies];
std::size_t copied = 0;
int held_by = -1;

// Holds the pieces of a write that compared the same; false if they do not
// fit, and then holds nothing more.
bool hold(const byte_piece* pieces, int count, bool lasting)
{
    std::size_t n = 0;
    for (int k = 0; k < count; ++k)
        n += pieces[k].n;
    if (held_count + (lasting ? count : 1) > max_held_pieces || (!lasting && copied + n > max_held_copies))
        return false;
    if (lasting) {
        std::memcpy(held_pieces + held_count, pieces, static_cast<std::size_t>(count) * sizeof *pieces);
        held_count += count;
        return true;
    }
    held_pieces[held_count++] = {held_copies + copied, n};
    for (int k = 0; k < count; ++k) {
        std::memcpy(held_copies + copied, pieces[k].bytes, pieces[k].n);
        copied += pieces[k].n;
    }
    return true;
}

// Makes the output's temporary, the first free own name, and writes the
// held bytes to it if they are this output's; false (recorded) on failure.
bool make_temp(int k)
{
    staged_output& out = staged[k];
    fs_error error = 0;
    bool taken = true;
    for (int n = 0; n < 1000 && taken && out.file == fs_no_file; ++n) {
        own_file_name(out.temp_name, out.name, own_kind::temporary, n);
        // Listed as it is made, interrupts held: a signal in between
        // removes nothing of anyone else's.
        hold_interrupts();
        out.file = fs_create(out.temp_name, &taken, &error);
        out.has_temp = out.file != fs_no_file;
        release_interrupts();
    }
    if (out.file == fs_no_file) {
        report_system_failure("cannot create", out.name, error);
        out.failed = true;
        return false;
    }
    if (held_by == k && held_count > 0 && !fs_write_pieces(out.file, held_pieces, held_count, &error)) {
        report_system_failure("cannot write", out.name, error);
        out.failed = true;
        return false;
    }
    return true;
}

// Closes and removes the output's temporary, made while its comparison was
// still undecided, now that the name turned out to hold its bytes.  A
// temporary that stays is removed with the set's.
void drop_temp(staged_output& out)
{
    fs_error error;
    fs_close(out.file, &error);
    out.file = fs_no_file;
    hold_interrupts();
    if (fs_remove(out.temp_name, &error) || fs_is_absent(error))
        out.has_temp = 0;
    release_interrupts();
}

// Ends the comparison of output k: closes the file compared.  Unless the
// name holds these bytes (unchanged), the output needs its temporary, made
// now if it was not made when the bytes held ran out; if the name holds
// every byte, a temporary made early is removed.
bool stop_comparing(int k, bool unchanged)
{
    staged_output& out = staged[k];
    fs_error error = 0;
    // A file left as it is may hold bytes an earlier run wrote and never
    // put on the disk: synced like the run's own.  Nothing tells whether
    // it is on the disk already; syncing a clean file writes no data (on
    // ext4 it costs a flush of the disk's cache at most).
    bool ok = !unchanged || !syncing || fs_sync(out.current, &error);
    if (!ok) {
        report_system_failure("cannot sync", out.name, error);
        out.failed = true;
    }
    fs_close(out.current, &error);
    out.current = fs_no_file;
    out.unchanged = unchanged;
    if (ok && !unchanged && out.file == fs_no_file)
        ok = make_temp(k);
    else if (ok && unchanged && out.file != fs_no_file)
        drop_temp(out);
    held_by = -1;
    return ok;
}

// Closes the output's temporary, knowing its identity first and, when
// syncing, its bytes on the disk before it can replace its name; false
// (recorded) on failure.
bool close_temp(staged_output& out)
{
    fs_error error;
    if (!out.failed && syncing && !fs_sync(out.file, &error)) {
        report_system_failure("cannot sync", out.name, error);
        out.failed = true;
    }
    if (!out.failed && !fs_identify(out.file, &out.identity, &error)) {
        report_system_failure("cannot close", out.name, error);
        out.failed = true;
    }
    const fs_file file = out.file;
    out.file = fs_no_file;
    // Some file systems report a failed write only when the file is closed.
    if (!fs_close(file, &error) && !out.failed) {
        report_system_failure("cannot close", out.name, error);
        out.failed = true;
    }
    return !out.failed;
}

// Step 1 for output k: whether its name still holds the file compared,
// with the bytes compared: the same file, of the same size and change time
// as when it was opened for the comparison (fs_version), which no write
// since leaves as they were, but within the time's resolution.  Reading it
// all again would cost what the comparison did; a file changed since fails
// the run rather than be written over, as another program is at work on
// it, and a run after it mends it.
bool still_unchanged(const staged_output& out)
{
    fs_status status;
    fs_error error = 0;
    if (!fs_look(out.name, &status, &error)) {
        report_system_failure("cannot look at", out.name, error);
        return false;
    }
    const fs_status& compared = out.current_status;
    if (status.kind == fs_kind::regular && status.identity == compared.identity &&
        status.version == compared.version)
        return true;
    report_failure("cannot commit", out.name,
                   status.kind == fs_kind::regular && status.identity == compared.identity
                       ? "another program changed it during the run"
                       : "another program replaced it during the run");
    return false;
}

// Closes what is open, removes every temporary not moved and every backup
// still there, recording any that stays, and empties the set.
void remove_files()
{
    hold_interrupts();
    for (int k = 0; k < staged_count; ++k) {
        staged_output& out = staged[k];
        fs_error error;
        if (out.file != fs_no_file)
            fs_close(out.file, &error); // abandoned by a failed run
        if (out.current != fs_no_file)
            fs_close(out.current, &error);
        out.file = out.current = fs_no_file;
        if (out.has_temp && !out.moved && !fs_remove(out.temp_name, &error) &&
            !fs_is_absent(error))
            report_system_failure("cannot remove", out.temp_name, error);
        out.has_temp = 0;
        drop_backup(&out.old);
    }
    staged_count = 0;
    held_by = -1;
    release_interrupts();
}

int stage_begin(const char* name)
{
    if (staged_count == max_outputs || std::strlen(name) >= max_name) {
        report_failure("cannot create", name, "too many outputs or too long a name");
        return -1;
    }
    const int k = staged_count;
    staged_output& out = staged[k];
    out = {};
    out.file = fs_no_file;
    std::memcpy(out.name, name, std::strlen(name) + 1);
    // A regular file at the name (never a link's target) may already hold
    // the bytes: compared as they are given, unless another output is
    // being compared.
    fs_error error = 0;
    bool not_regular;
    out.current = held_by >= 0 ? fs_no_file
                               : fs_open_regular(name, &out.current_status, &not_regular, &error);
    if (out.current != fs_no_file) {
        held_by = k;
        held_count = 0;
        copied = 0;
    }
    staged_count = k + 1; // listed with no file of its own yet
    if (out.current == fs_no_file && !make_temp(k)) {
        staged_count = k;
        return -1;
    }
    return k;
}

bool stage_write(int output, const byte_piece* pieces, int count, bool lasting)
{
    staged_output& out = staged[output];
    if (out.failed)
        return false;
    fs_error error = 0;
    if (out.current != fs_no_file) {
        // A comparison that fails counts as a difference.  Bytes beyond
        // what can be held go to a temporary made at once, with the bytes
        // held, while the comparison goes on: the name is still left
        // alone if it holds every byte.
        if (compare_pieces(out.current, pieces, count, &error) != compared::same) {
            if (!stop_comparing(output, false))
                return false;
        } else if (out.file == fs_no_file) {
            if (hold(pieces, count, lasting))
                return true;
            if (!make_temp(output))
                return false;
        }
    }
    if (fs_write_pieces(out.file, pieces, count, &error))
        return true;
    report_system_failure("cannot write", out.name, error);
    out.failed = true;
    return false;
}

bool stage_end(int output)
{
    staged_output& out = staged[output];
    if (out.current != fs_no_file && !out.failed) {
        fs_error error;
        const bool same = compare_end(out.current, &error) == compared::same; // not longer
        if (!stop_comparing(output, same))
            return false;
        if (same)
            return out.complete = true;
    }
    out.complete = out.file != fs_no_file ? close_temp(out) : false;
    return out.complete;
}

bool stage_commit()
{
    // Nothing here waits on anything but the file system: an interrupt
    // waits until the set is committed or rolled back and cleaned up, so no
    // signal ever finds a file set aside.
    hold_interrupts();
    bool ok = true;
    for (int k = 0; ok && k < staged_count; ++k) {
        staged_output& out = staged[k];
        if (!out.complete) {
            report_failure("cannot commit", out.name, "its temporary is incomplete");
            ok = false;
        } else {
            ok = out.unchanged ? still_unchanged(out) : take_backup(out.name, &out.old);
        }
    }
    for (int k = 0; ok && k < staged_count; ++k) {
        staged_output& out = staged[k];
        fs_error error;
        if (out.unchanged)
            continue;
        if (fs_replace(out.temp_name, out.name, &error)) {
            out.moved = true;
        } else {
            report_system_failure("cannot replace", out.name, error);
            ok = false;
        }
    }
    // The names too, before the run can say it is done; also where nothing
    // moved, as an earlier run's moves may not be on the disk yet.  A
    // directory that cannot be synced rolls the set back, as the moves may
    // not last.
    fs_error error = 0;
    if (ok && syncing && !fs_sync_directory(&error)) {
        report_system_failure("cannot sync", "", error);
        ok = false;
    }
    // Step 4, last moved first.
    for (int k = staged_count - 1; !ok && k >= 0; --k)
        give_back(staged[k].name, &staged[k].old, staged[k].moved, staged[k].identity);
    remove_files();
    // The removals of the backups too, so that none comes back after a
    // power cut to be named by a check; the set stands whatever this gives
    // (a backup that stayed is named, as one that cannot be removed).
    if (ok && syncing && !fs_sync_directory(&error))
        report_system_failure("cannot sync", "", error);
    release_interrupts();
    return ok;
}

void stage_discard() { remove_files(); }

// What dead runs left of the outputs named is swept first: only under the
// lock is every own file there a dead run's.
void stage_open(const char* const* names, bool locked, bool sync_to_disk)
{
    syncing = sync_to_disk;
    fs_write_through(sync_to_disk);
    if (names != nullptr && locked)
        sweep_own_files(names);
}

} // namespace

const output_sink staging_sink = {false, stage_open, stage_begin, stage_write, stage_end, stage_commit,
                                  stage_discard};

void stage_remove_now()
{
    for (int k = 0; k < staged_count; ++k) {
        const staged_output& out = staged[k];
        if (out.has_temp && !out.moved)
            fs_remove_now(out.temp_name);
    }
}
