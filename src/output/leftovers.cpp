// SPDX-License-Identifier: MIT
// Leftovers of killed runs.
#include "leftovers.h"

#include <cstring>

#include "file_system.h"

namespace {

// The outputs that visit matches names against, null-terminated; set only while remove_leftovers
// lists the directory, as the visit callback takes no context.
const char* const* outputs_sought = nullptr;

// Reads the digits at *p into *value; false if there are none or too many.
bool read_number(const char** p, long* value)
{
    const char* q = *p;
    long v = 0;
    while (*q >= '0' && *q <= '9' && q - *p < 10)
        v = 10 * v + (*q++ - '0');
    // Fails on no digits, or on an eleventh digit still following ten, so "12345678901" is
    // refused.
    if (q == *p || (*q >= '0' && *q <= '9'))
        return false;
    *p = q;
    *value = v;
    return true;
}

void visit(const char* name)
{
    for (const char* const* output = outputs_sought; *output != nullptr; ++output) {
        long pid;
        // The first output whose pattern the name fits decides, and its process id goes along.
        if (is_leftover_of(name, *output, &pid)) {
            fs_remove_if_abandoned(name, pid);
            return;
        }
    }
}

} // namespace

bool is_leftover_of(const char* name, const char* output, long* pid)
{
    const std::size_t n = std::strlen(output);
    if (std::strncmp(name, output, n) != 0 || name[n] != '.')
        return false;
    const char* p = name + n + 1;
    long attempt;
    // E.g. "tpb0.dmp.4321-2.tmp" with output "tpb0.dmp" gives pid 4321; the attempt is only
    // checked to be digits.
    if (!read_number(&p, pid) || *p++ != '-' || !read_number(&p, &attempt))
        return false;
    return std::strcmp(p, ".tmp") == 0 || std::strcmp(p, ".old") == 0;
}

void remove_leftovers(const char* const* outputs)
{
    outputs_sought = outputs;
    // A failed listing is ignored: removal is best effort.
    fs_each_name(visit);
    outputs_sought = nullptr;
}
