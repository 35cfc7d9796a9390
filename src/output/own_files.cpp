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

void sweep(const char* name)
{
    own_kind kind;
    const char* output = own_file_output(name, swept_outputs, &kind);
    if (output == nullptr)
        return;
    fs_error error;
    if (kind == own_kind::backup && fs_put_back(name, output, &error))
        return; // renamed aside, and its name holds nothing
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
    swept_outputs = outputs;
    fs_error ignored;
    fs_each_name(sweep, &ignored);
    swept_outputs = nullptr;
}
