// SPDX-License-Identifier: MIT
// Comparing an open file, as it is read on, with bytes a run writes: the
// check compares every output so, and the staged set each output with the
// file it may leave as it is.
#ifndef DSP_INIT_TABLES_FILE_COMPARE_H
#define DSP_INIT_TABLES_FILE_COMPARE_H

#include <cstddef>

#include "file_system.h"

enum class compared { same, differs, failed };

// Compares the next bytes read from file with the pieces' bytes, in order,
// reading no further than they go: a file that ends sooner differs; failed
// (the system's error in *error) if a read fails.
compared compare_pieces(fs_file file, const byte_piece* pieces, int count, fs_error* error);

// Whether file is at its end (same) or holds more (differs).
compared compare_end(fs_file file, fs_error* error);

#endif
