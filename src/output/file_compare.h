// SPDX-License-Identifier: MIT
// Comparing an open file, as it is read on, with bytes a run writes: the
// check compares every output so, and the staged set each output with the
// file it may leave as it is.
#ifndef DSP_INIT_TABLES_FILE_COMPARE_H
#define DSP_INIT_TABLES_FILE_COMPARE_H

#include <cstddef>

#include "file_system.h"

enum class compared { same, differs, failed };

// Where a comparison found its first difference: the pieces' first `same`
// bytes are the file's; the file's bytes read from the difference on, not
// compared (none where the file ended there), are the read_n at read,
// until the next comparison.
struct first_difference {
    std::size_t same;
    const char* read;
    std::size_t read_n;
};

// Compares the next bytes read from file with the pieces' bytes, in order,
// reading no further than they go: a file that ends sooner differs; failed
// (the system's error in *error) if a read fails.  A difference is
// described in *where, if given.
compared compare_pieces(fs_file file, const byte_piece* pieces, int count, fs_error* error,
                        first_difference* where = nullptr);

// Whether file is at its end (same) or holds more (differs).
compared compare_end(fs_file file, fs_error* error);

#endif
