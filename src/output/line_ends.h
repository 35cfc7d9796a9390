// SPDX-License-Identifier: MIT
// Whether a file that differs from the bytes a run writes differs only in
// its line ends: holds them with a carriage return before each line feed,
// as git checks text out with core.autocrlf=true.  Taken up at a
// comparison's first difference (file_compare.h), so that a current file
// costs nothing more, and fed the rest of the bytes as they come.
#ifndef DSP_INIT_TABLES_LINE_ENDS_H
#define DSP_INIT_TABLES_LINE_ENDS_H

#include <cstddef>

#include "file_compare.h"

// Whether a first difference may be a line end: the file holds a carriage
// return there.
bool may_be_line_end(const first_difference& where);

// Compares the file's next bytes, the first read_n of them already read at
// read, with the pieces' bytes from the skip'th on, each line feed as CR LF;
// reads no further than they go.  Same if they agree so; differs if not, or
// if the file ends sooner; failed (the system's error in *error) if a read
// fails.
compared compare_crlf(fs_file file, const char* read, std::size_t read_n, const byte_piece* pieces, int count,
                      std::size_t skip, fs_error* error);

#endif
