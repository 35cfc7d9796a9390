// SPDX-License-Identifier: MIT
// How many outputs one run holds, and how long their names are: the run's
// own names, never a path a user gives.
#ifndef DSP_INIT_TABLES_CAPACITY_H
#define DSP_INIT_TABLES_CAPACITY_H

// The eight tables' files and the declarations header.
constexpr int max_outputs = 9;

// Longest output name, with its terminating zero.
constexpr int max_name = 64;

#endif
