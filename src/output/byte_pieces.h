// SPDX-License-Identifier: MIT
// Bytes given in pieces: runs of memory that make one stretch of a file in
// order, so that a file can be written in one call without first being
// copied together.
#ifndef DSP_INIT_TABLES_BYTE_PIECES_H
#define DSP_INIT_TABLES_BYTE_PIECES_H

#include <cstddef>

struct byte_piece {
    const void* bytes;
    std::size_t n;
};

#endif
