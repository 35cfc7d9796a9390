// SPDX-License-Identifier: MIT
// Comparing a file with bytes.
#include "file_compare.h"

#include <cstring>

namespace {

// The difference at p, of piece k, with the chunk's bytes from at on still
// to compare: m bytes of them compared with p's differ.
first_difference difference_at(const byte_piece* pieces, int k, const char* p, const char* chunk, std::size_t at,
                               std::size_t have, std::size_t m)
{
    std::size_t same = static_cast<std::size_t>(p - static_cast<const char*>(pieces[k].bytes));
    for (int j = 0; j < k; ++j)
        same += pieces[j].n;
    std::size_t equal = 0;
    while (equal < m && chunk[at + equal] == p[equal])
        ++equal;
    return {same + equal, chunk + at + equal, have - at - equal};
}

} // namespace

compared compare_pieces(fs_file file, const byte_piece* pieces, int count, fs_error* error,
                        first_difference* where)
{
    // The file is read in chunks of 64 KiB, whatever the pieces' sizes (a
    // file of a call's bytes in one read, where they fit), and never past
    // the pieces' end, where the next call goes on.
    static char chunk[1 << 16];
    std::size_t left = 0; // bytes of the pieces not yet read from the file
    for (int k = 0; k < count; ++k)
        left += pieces[k].n;
    std::size_t have = 0, at = 0; // bytes in chunk, and of them compared
    for (int k = 0; k < count; ++k) {
        const char* p = static_cast<const char*>(pieces[k].bytes);
        for (std::size_t n = pieces[k].n; n > 0;) {
            if (at == have) {
                const std::size_t want = left < sizeof chunk ? left : sizeof chunk;
                for (have = 0; have < want;) { // a read may give fewer bytes than asked
                    const long got = fs_read(file, chunk + have, want - have, error);
                    if (got < 0)
                        return compared::failed;
                    if (got == 0) // shorter
                        break;
                    have += static_cast<std::size_t>(got);
                }
                left -= have;
                at = 0;
                if (have == 0) {
                    if (where != nullptr)
                        *where = difference_at(pieces, k, p, chunk, 0, 0, 0);
                    return compared::differs;
                }
            }
            const std::size_t m = n < have - at ? n : have - at;
            if (std::memcmp(chunk + at, p, m) != 0) {
                if (where != nullptr)
                    *where = difference_at(pieces, k, p, chunk, at, have, m);
                return compared::differs;
            }
            at += m;
            p += m;
            n -= m;
        }
    }
    return compared::same;
}

compared compare_end(fs_file file, fs_error* error)
{
    char extra;
    const long k = fs_read(file, &extra, 1, error);
    return k < 0 ? compared::failed : k == 0 ? compared::same : compared::differs;
}
