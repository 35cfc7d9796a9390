// SPDX-License-Identifier: MIT
// Comparing a file with bytes.
#include "file_compare.h"

#include <cstring>

compared compare_next(fs_file file, const void* bytes, std::size_t n, fs_error* error)
{
    static char chunk[1 << 14];
    const char* p = static_cast<const char*>(bytes);
    while (n > 0) {
        const std::size_t m = n < sizeof chunk ? n : sizeof chunk;
        std::size_t got = 0;
        while (got < m) { // a read may give fewer bytes than asked
            const long k = fs_read(file, chunk + got, m - got, error);
            if (k < 0)
                return compared::failed;
            if (k == 0)
                return compared::differs; // shorter
            got += static_cast<std::size_t>(k);
        }
        if (std::memcmp(chunk, p, m) != 0)
            return compared::differs;
        p += m;
        n -= m;
    }
    return compared::same;
}

compared compare_end(fs_file file, fs_error* error)
{
    char extra;
    const long k = fs_read(file, &extra, 1, error);
    return k < 0 ? compared::failed : k == 0 ? compared::same : compared::differs;
}
