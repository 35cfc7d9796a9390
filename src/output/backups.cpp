// SPDX-License-Identifier: MIT
// Backups of the files a commit replaces, and their return on roll-back.
#include "backups.h"

#include <cstdio>
#include <cstring>

#include "file_system.h"
#include "report.h"

bool take_backup(const char* output, backup* b)
{
    *b = {};
    fs_status status;
    fs_error error = 0;
    if (!fs_look(output, &status, &error)) {
        report_system_failure("cannot look at", output, error);
        return false;
    }
    if (status.kind == fs_kind::absent)
        return true;
    if (status.kind == fs_kind::directory) {
        report_failure("cannot replace", output, "Is a directory");
        return false;
    }
    // Whatever such a thing is for, it is not a table file.
    if (status.kind == fs_kind::other) {
        report_failure("cannot replace", output, "it is a FIFO, a device or a socket");
        return false;
    }
    // Under the n-th names of both kinds: the kind says how it was kept.
    char linked[max_own_name], aside[max_own_name];
    for (int n = 0; n < 1000; ++n) {
        own_file_name(linked, output, own_kind::linked_backup, n);
        own_file_name(aside, output, own_kind::backup, n);
        if (fs_set_aside(output, linked, aside, &b->renamed, &error)) {
            std::memcpy(b->name, b->renamed ? aside : linked, max_own_name);
            b->exists = true;
            return true;
        }
        fs_status there;
        fs_error ignored;
        const bool taken = (fs_look(linked, &there, &ignored) && there.kind != fs_kind::absent) ||
                           (fs_look(aside, &there, &ignored) && there.kind != fs_kind::absent);
        if (!taken)
            break; // not a name in use: the file cannot be kept
    }
    report_system_failure("cannot keep the old", output, error);
    return false;
}

void give_back(const char* output, backup* b, bool moved, const fs_identity& ours)
{
    if (!moved && !b->renamed)
        return; // the name still holds its old file
    fs_status now;
    fs_error error = 0;
    char reason[192];
    if (fs_look(output, &now, &error)) {
        if (moved && !(now.kind == fs_kind::regular && now.identity == ours)) {
            // What the name holds now is newer than the old file, whose
            // backup goes with the run's other files.
            report_failure("cannot restore", output, "another program has replaced it since; left as it is");
            return;
        }
        // Over the run's own file; or, set aside and never moved over,
        // back only where the name still holds nothing.
        const bool done = !b->exists       ? fs_remove(output, &error)
                          : moved          ? fs_replace(b->name, output, &error)
                                           : fs_put_back(b->name, output, &error);
        if (done) {
            b->exists = false;
            return;
        }
    }
    fs_status there;
    fs_error ignored;
    if (!moved && fs_look(output, &there, &ignored) && there.kind != fs_kind::absent)
        std::snprintf(reason, sizeof reason, "another program has put a file there since; left as it is");
    else
        fs_error_text(error, reason, sizeof reason);
    if (b->exists) {
        report_failure("cannot restore", output, reason, b->name);
        b->exists = false; // kept: it holds the old content
    } else {
        report_failure("cannot remove the new", output, reason);
    }
}

void drop_backup(backup* b)
{
    fs_error error;
    if (b->exists && !fs_remove(b->name, &error) && !fs_is_absent(error))
        report_system_failure("cannot remove", b->name, error);
    b->exists = false;
}
