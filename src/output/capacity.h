// SPDX-License-Identifier: MIT
// How many outputs one run holds, how long their names are (the run's own
// names, never a path a user gives), and how many bytes of one output are
// held while it is compared with the file at its name.
#ifndef DSP_INIT_TABLES_CAPACITY_H
#define DSP_INIT_TABLES_CAPACITY_H

#include <cstddef>

#include "output_names.h"

// Every output a run may write.
constexpr int max_outputs = sizeof output_names / sizeof output_names[0] - 1;

// Longest output name, with its terminating zero.
constexpr int max_name = 64;

constexpr bool every_output_name_fits()
{
    for (int k = 0; k < max_outputs; ++k) {
        int n = 0;
        while (output_names[k][n] != '\0')
            ++n;
        if (n >= max_name)
            return false;
    }
    return true;
}
static_assert(every_output_name_fits());

// What one output being compared holds of the bytes given so far: copies
// of those given to be copied (an include file's text, the header's), and
// pieces of those that last (a dump's: its windows and blocks).
constexpr std::size_t max_held_copies = 128 * 1024;
constexpr int max_held_pieces = 1024;

#endif
