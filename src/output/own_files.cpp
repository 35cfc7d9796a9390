// SPDX-License-Identifier: MIT
// The run's own file names, and the sweep of dead runs' files.
#include "own_files.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "file_system.h"

namespace {

const char* suffix(own_kind kind)
{
    return kind == own_kind::temporary ? ".tmp" : kind == own_kind::linked_backup ? ".link" : ".old";
}

const char* const* swept_outputs = nullptr;

// What the first look at the listing found: the outputs that have a
// temporary left (with_temporary[k] for swept_outputs[k]), and whether any
// backup or temporary is there at all.
bool with_temporary[max_outputs];
bool backups_left = false;
bool temporaries_left = false;

// The position of output in swept_outputs.
int position(const char* output)
{
    int k = 0;
    while (swept_outputs[k] != output)
        ++k;
    return k;
}

// Notes whether name is a temporary of an output swept, or a backup.
void note_temporary(const char* name)
{
    own_kind kind;
    const char* output = own_file_output(name, swept_outputs, &kind);
    if (output == nullptr)
        return;
    if (kind == own_kind::temporary)
        with_temporary[position(output)] = temporaries_left = true;
    else
        backups_left = true;
}

// Removes name if it is a backup of an output swept, or gives it back.  A
// commit takes a backup only of an output with a complete temporary, which
// stays until the move that renames it to the output's name; so a backup
// renamed aside goes back only to a name that holds nothing and whose
// temporary is still there: the run died before moving its own file into
// place.  Without its temporary, the name was given its new file, and
// holds nothing now because someone removed that file since: the backup is
// removed, so that the file stays removed.  A run killed during the
// clean-up of a commit, after every move, leaves exactly that: backups and
// no temporary.
void sweep_backup(const char* name)
{
    own_kind kind;
    const char* output = own_file_output(name, swept_outputs, &kind);
    if (output == nullptr || kind == own_kind::temporary)
        return;
    fs_error error;
    if (kind == own_kind::backup && with_temporary[position(output)] && fs_put_back(name, output, &error))
        return;
    fs_remove(name, &error);
}

// Removes name if it is a temporary of an output swept.
void sweep_temporary(const char* name)
{
    own_kind kind;
    fs_error error;
    if (own_file_output(name, swept_outputs, &kind) != nullptr && kind == own_kind::temporary)
        fs_remove(name, &error);
}

} // namespace

void own_file_name(char* out, const char* output, own_kind kind, int n)
{
    std::snprintf(out, max_own_name, ".%s%s%d%s", output, own_program_part, n, suffix(kind));
}

bool is_own_file(const char* name, const char* output, own_kind* kind)
{
    const std::size_t length = std::strlen(output);
    if (name[0] != '.' || std::strncmp(name + 1, output, length) != 0)
        return false;
    const char* p = name + 1 + length;
    if (std::strncmp(p, own_program_part, sizeof own_program_part - 1) != 0)
        return false;
    p += sizeof own_program_part - 1;
    // 0 to 999, written as own_file_name writes it: no leading zero.
    const char* digits = p;
    while (*p >= '0' && *p <= '9' && p - digits < 4)
        ++p;
    if (p == digits || p - digits > 3 || (*digits == '0' && p - digits > 1))
        return false;
    for (own_kind k : {own_kind::temporary, own_kind::linked_backup, own_kind::backup}) {
        if (std::strcmp(p, suffix(k)) == 0) {
            *kind = k;
            return true;
        }
    }
    return false;
}

const char* own_file_output(const char* name, const char* const* outputs, own_kind* kind)
{
    for (const char* const* output = outputs; *output != nullptr; ++output)
        if (is_own_file(name, *output, kind))
            return *output;
    return nullptr;
}

void sweep_own_files(const char* const* outputs)
{
    // Three looks at the listing, the later ones only where there is
    // something to sweep: which outputs have a temporary; then the
    // backups; then the temporaries, last, so that a sweep that is itself
    // killed leaves what the next one decides by.
    swept_outputs = outputs;
    for (bool& t : with_temporary)
        t = false;
    backups_left = temporaries_left = false;
    fs_error ignored;
    fs_each_name(note_temporary, &ignored);
    if (backups_left)
        fs_each_name(sweep_backup, &ignored);
    if (temporaries_left)
        fs_each_name(sweep_temporary, &ignored);
    swept_outputs = nullptr;
}
