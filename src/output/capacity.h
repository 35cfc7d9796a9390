// SPDX-License-Identifier: MIT
// How many outputs one run holds, how long their names are (the run's own
// names, never a path a user gives), and how many bytes of one output are
// held while it is compared with the file at its name.
#ifndef DSP_INIT_TABLES_CAPACITY_H
#define DSP_INIT_TABLES_CAPACITY_H

#include <cstddef>

// The eight tables' files and the declarations header.
constexpr int max_outputs = 9;

// Longest output name, with its terminating zero.
constexpr int max_name = 64;

// The largest output, a dump: 33 rows of 8192 four-byte entries.
constexpr std::size_t max_held_bytes = 33 * 8192 * 4;

#endif
