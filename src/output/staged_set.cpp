// SPDX-License-Identifier: MIT
// The staged set, its commit and roll-back, on the file system interface.
#include "staged_set.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "capacity.h"
#include "file_compare.h"
#include "file_system.h"
#include "interrupts.h"
#include "report.h"

namespace {

// Size of a temporary's or backup's name: the output's, and at most
// ".<20 digits>-<10 digits>.tmp".
constexpr int max_sibling_name = max_name + 36;

// "<name>.<process id>-<attempt><suffix>" into out (max_sibling_name bytes).
void sibling_name(char* out, const char* name, int attempt, const char* suffix)
{
    char composed[max_sibling_name];
    std::snprintf(composed, sizeof composed, "%s.%ld-%d%s", name, fs_process_id(), attempt, suffix);
    std::memcpy(out, composed, sizeof composed);
}

// One output of the run.  The name is copied: the caller's string need not
// outlive the call.
struct staged_output {
    char name[max_name];
    char temp_name[max_sibling_name];
    char backup_name[max_sibling_name];
    fs_file file;         // the open temporary, or fs_no_file
    fs_identity identity; // the temporary's, to know it again after the move
    bool failed;          // a write has failed (recorded)
    bool complete;        // all bytes given, and the temporary (if any) closed
    bool moved;           // the temporary has replaced the name
    // The regular file at the name when the output began, compared with
    // the bytes as they are given: while same, it holds them all so far,
    // and no temporary is made.  It stays open until the set is done.
    fs_file current;
    fs_identity current_identity;
    bool same;
    unsigned long long given; // bytes given so far
    bool unchanged;       // the name holds exactly these bytes: left alone
    // Read by the signal handler: which of the two files may exist.
    volatile std::sig_atomic_t has_temp;
    volatile std::sig_atomic_t has_backup;
};

staged_output staged[max_outputs];
// Entries below staged_count may have files on disk.  The handler reads it;
// it grows only while interrupts are held.
volatile std::sig_atomic_t staged_count = 0;

// Tries the attempts of a sibling name until create makes one, each listed
// (flag set) only once it exists, with interrupts held in between: a signal
// never removes a file of another run's.  create returns false with *taken
// when only that name was in use.
template <typename Create>
bool make_sibling(staged_output& out, char* sibling, const char* suffix,
                  volatile std::sig_atomic_t& listed, Create create)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        sibling_name(sibling, out.name, attempt, suffix);
        bool taken = false;
        hold_interrupts();
        const bool made = create(sibling, &taken);
        if (made)
            listed = 1;
        release_interrupts();
        if (made)
            return true;
        if (!taken)
            return false;
    }
    return false; // the error is the last "in use"
}

// Copies in, from where it is read, to out: limit bytes, or all that is
// left when limit is negative.  Interrupts are deliverable while it copies.
// The number of bytes copied, or -1 (error set) when a read or write fails.
long long copy_file(fs_file in, fs_file out, long long limit, fs_error* error)
{
    static char buffer[1 << 16];
    constexpr long long chunk = sizeof buffer;
    long long copied = 0;
    for (;;) {
        end_if_interrupted();
        const long long want = limit < 0 ? chunk : std::min(chunk, limit - copied);
        const long n = want == 0 ? 0 : fs_read(in, buffer, static_cast<std::size_t>(want), error);
        if (n <= 0)
            return n < 0 ? -1 : copied;
        if (!fs_write(out, buffer, static_cast<std::size_t>(n), error))
            return -1;
        copied += n;
    }
}

// A copy of the regular file at name in the new file backup, for where no
// link can be made.  Opened without following a link and without blocking:
// only a regular file, the very one looked at, is copied.  Interrupts are
// deliverable while it copies.
bool copy_old_file(staged_output& out, const fs_identity& seen, fs_error* error)
{
    fs_identity opened;
    bool not_regular;
    const fs_file in = fs_open_regular(out.name, false, &opened, &not_regular, error);
    if (in == fs_no_file)
        return false;
    if (!(opened == seen)) { // replaced since it was looked at
        fs_error ignored;
        fs_close(in, &ignored);
        return false;
    }
    fs_file copy = fs_no_file;
    bool ok = make_sibling(out, out.backup_name, ".old", out.has_backup,
                           [&](const char* name, bool* taken) {
                               copy = fs_create(name, taken, error);
                               return copy != fs_no_file;
                           });
    ok = ok && copy_file(in, copy, -1, error) >= 0;
    fs_error ignored;
    fs_close(in, &ignored);
    if (copy != fs_no_file && !fs_close(copy, ok ? error : &ignored))
        ok = false;
    if (!ok && out.has_backup) {
        fs_remove(out.backup_name, &ignored);
        out.has_backup = 0;
    }
    return ok;
}

// Makes the backup of what status says the output's name holds: a hard
// link, or a copy of a regular file; false (error set) if neither is made.
bool make_backup(staged_output& out, const fs_status& status, fs_error* error)
{
    const bool linked = make_sibling(out, out.backup_name, ".old", out.has_backup,
                                     [&](const char* name, bool* taken) {
                                         if (fs_link(out.name, name, error))
                                             return true;
                                         fs_status there;
                                         fs_error e;
                                         *taken = fs_look(name, &there, &e) &&
                                                  there.kind != fs_kind::absent;
                                         return false;
                                     });
    return linked || (status.kind == fs_kind::regular && copy_old_file(out, status.identity, error));
}

// Makes the output's temporary, once its bytes are known to differ from
// the file at its name or that name holds another file: the temporary
// begins with the bytes given so far, read again from the file they were
// compared with (open all along, so the very file, even where another
// program has replaced the name since).  False (recorded) on failure.
bool make_temp(staged_output& out)
{
    fs_error error = 0;
    // The list grows with the temporary, interrupts held: a signal in
    // between removes nothing of another run's.
    hold_interrupts();
    const bool made = make_sibling(out, out.temp_name, ".tmp", out.has_temp,
                                   [&](const char* temp, bool* taken) {
                                       out.file = fs_create(temp, taken, &error);
                                       return out.file != fs_no_file;
                                   });
    release_interrupts();
    if (!made) {
        report_system_failure("cannot create", out.name, error);
        out.failed = true;
        return false;
    }
    if (out.given > 0) {
        const long long want = static_cast<long long>(out.given);
        const bool rewound = fs_rewind(out.current, &error);
        const long long copied = rewound ? copy_file(out.current, out.file, want, &error) : -1;
        if (copied != want) {
            if (copied >= 0) // the file was cut short meanwhile
                report_failure("cannot read", out.name, "it was cut short during the run");
            else
                report_system_failure("cannot copy the start of", out.name, error);
            out.failed = true;
            return false;
        }
    }
    if (out.current != fs_no_file)
        fs_close(out.current, &error);
    out.current = fs_no_file;
    out.same = false;
    return true;
}

// Closes the output's temporary, knowing its identity first; false
// (recorded) on failure.
bool close_temp(staged_output& out)
{
    fs_error error;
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

// Step 1 for one output: what its name holds, and a backup of it.  False
// (recorded) if the name cannot be replaced safely.  A name that still
// holds the very file that held these bytes is left as it is.
bool keep_old(staged_output& out)
{
    // Another run may replace the name meanwhile (then a link to the file
    // it replaced fails): the name is looked at again, a few times.
    for (int tries = 1;; ++tries) {
        fs_status status;
        fs_error error = 0;
        if (!fs_look(out.name, &status, &error)) {
            report_system_failure("cannot look at", out.name, error);
            return false;
        }
        if (out.same && status.kind == fs_kind::regular && status.identity == out.current_identity) {
            out.unchanged = true;
            return true;
        }
        // Another program has replaced the file compared: this output's
        // bytes need a temporary after all.
        if (out.same && !(make_temp(out) && close_temp(out)))
            return false;
        if (status.kind == fs_kind::absent)
            return true;
        if (status.kind == fs_kind::directory) {
            report_failure("cannot replace", out.name, "Is a directory");
            return false;
        }
        // Whatever such a thing is for, it is not a table file, and opening
        // it could block or act on a device.
        if (status.kind == fs_kind::other) {
            report_failure("cannot replace", out.name, "it is a FIFO, a device or a socket");
            return false;
        }
        if (status.replace_refused != 0) {
            report_system_failure("cannot replace", out.name, status.replace_refused);
            return false;
        }
        if (make_backup(out, status, &error))
            return true;
        fs_status now;
        fs_error ignored;
        const bool changed = fs_look(out.name, &now, &ignored) &&
                             (now.kind != status.kind || !(now.identity == status.identity));
        if (changed && tries < 10)
            continue;
        char text[256], reason[192];
        if (status.kind != fs_kind::regular) {
            std::snprintf(text, sizeof text, "not a regular file, and no link to it can be made (%s)",
                          fs_error_text(error, reason, sizeof reason));
            report_failure("cannot keep the old", out.name, text);
        } else {
            report_system_failure("cannot keep the old", out.name, error);
        }
        return false;
    }
}

// Step 3: gives every moved name back its old file, last moved first.
void undo_moves()
{
    for (int k = staged_count - 1; k >= 0; --k) {
        staged_output& out = staged[k];
        if (!out.moved)
            continue;
        out.moved = false;
        fs_status status;
        fs_error error = 0;
        if (!fs_look(out.name, &status, &error)) {
            char reason[192];
            fs_error_text(error, reason, sizeof reason);
            report_failure("cannot restore", out.name, reason,
                           out.has_backup ? out.backup_name : nullptr);
            out.has_backup = 0; // the backup is all that is left of it: kept
            continue;
        }
        if (status.kind != fs_kind::regular || !(status.identity == out.identity)) {
            report_failure("cannot restore", out.name,
                           "another program has replaced it since; left as it is");
            continue;
        }
        if (out.has_backup ? fs_replace(out.backup_name, out.name, &error)
                           : fs_remove(out.name, &error)) {
            out.has_backup = 0;
            continue;
        }
        char reason[192];
        fs_error_text(error, reason, sizeof reason);
        if (out.has_backup) {
            report_failure("cannot restore", out.name, reason, out.backup_name);
            out.has_backup = 0; // kept: it holds the old content
        } else {
            report_failure("cannot remove the new", out.name, reason);
        }
    }
}

// Closes what is open, removes every temporary not moved and every backup
// still listed, recording any that stays, and empties the set.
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
        if (out.has_backup && !fs_remove(out.backup_name, &error) && !fs_is_absent(error))
            report_system_failure("cannot remove", out.backup_name, error);
        out.has_temp = 0;
        out.has_backup = 0;
    }
    staged_count = 0;
    release_interrupts();
}

} // namespace

int stage_begin(const char* name)
{
    end_if_interrupted();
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
    // the bytes: compared as they are given, and no temporary is made
    // unless they differ.
    fs_error error = 0;
    bool not_regular;
    out.current = fs_open_regular(name, false, &out.current_identity, &not_regular, &error);
    out.same = out.current != fs_no_file;
    staged_count = k + 1; // listed with no file of its own yet
    if (!out.same && !make_temp(out)) {
        staged_count = k;
        return -1;
    }
    return k;
}

bool stage_write(int output, const byte_piece* pieces, int count)
{
    end_if_interrupted();
    staged_output& out = staged[output];
    if (out.failed)
        return false;
    fs_error error;
    if (out.same) {
        int differing = count;
        const bool same = compare_pieces(out.current, pieces, count, &differing, &error) == compared::same;
        for (int k = 0; k < differing; ++k) // the pieces known to be the same
            out.given += pieces[k].n;
        if (same)
            return true;
        if (!make_temp(out)) // a comparison that fails counts as a difference
            return false;
        pieces += differing;
        count -= differing;
    }
    for (int k = 0; k < count; ++k)
        out.given += pieces[k].n;
    if (fs_write_pieces(out.file, pieces, count, &error))
        return true;
    report_system_failure("cannot write", out.name, error);
    out.failed = true;
    return false;
}

bool stage_end(int output)
{
    staged_output& out = staged[output];
    if (out.same && !out.failed) { // and not longer?
        fs_error error;
        if (compare_end(out.current, &error) == compared::same) {
            out.complete = true;
            return true;
        }
        make_temp(out);
    }
    out.complete = out.file != fs_no_file ? close_temp(out) : false;
    return out.complete;
}

bool stage_commit()
{
    bool ok = true;
    for (int k = 0; ok && k < staged_count; ++k) {
        if (!staged[k].complete) {
            report_failure("cannot commit", staged[k].name, "its temporary is incomplete");
            ok = false;
        } else {
            ok = keep_old(staged[k]);
        }
    }
    end_if_interrupted();
    hold_interrupts();
    for (int k = 0; ok && k < staged_count; ++k) {
        fs_error error;
        if (staged[k].unchanged)
            continue; // its temporary is removed with the rest
        if (fs_replace(staged[k].temp_name, staged[k].name, &error)) {
            staged[k].moved = true;
        } else {
            report_system_failure("cannot replace", staged[k].name, error);
            ok = false;
        }
    }
    if (!ok)
        undo_moves();
    remove_files();
    release_interrupts();
    end_if_interrupted();
    return ok;
}

void stage_discard() { remove_files(); }

void stage_remove_now()
{
    for (int k = 0; k < staged_count; ++k) {
        const staged_output& out = staged[k];
        if (out.has_temp && !out.moved)
            fs_remove_now(out.temp_name);
        if (out.has_backup)
            fs_remove_now(out.backup_name);
    }
}
