// SPDX-License-Identifier: MIT
// Comparing a file with bytes whose line feeds it holds as CR LF.
#include "line_ends.h"

#include <cstring>

namespace {

// The file's bytes as they are compared: those already read, then chunks
// read as needed, never past the bytes the pieces ask for.
struct file_bytes {
    fs_file file;
    const char* read;   // the next bytes read, not yet compared
    std::size_t read_n;
    std::size_t left;   // bytes still to read from the file
    fs_error* error;
};

// Compares the file's next n bytes with p's.
compared match(file_bytes& f, const char* p, std::size_t n)
{
    static char chunk[1 << 14];
    while (n > 0) {
        if (f.read_n == 0) {
            const std::size_t want = f.left < sizeof chunk ? f.left : sizeof chunk;
            std::size_t have = 0;
            while (have < want) { // a read may give fewer bytes than asked
                const long got = fs_read(f.file, chunk + have, want - have, f.error);
                if (got < 0)
                    return compared::failed;
                if (got == 0) // shorter
                    break;
                have += static_cast<std::size_t>(got);
            }
            if (have == 0)
                return compared::differs;
            f.left -= have;
            f.read = chunk;
            f.read_n = have;
        }
        const std::size_t m = n < f.read_n ? n : f.read_n;
        if (std::memcmp(f.read, p, m) != 0)
            return compared::differs;
        f.read += m;
        f.read_n -= m;
        p += m;
        n -= m;
    }
    return compared::same;
}

} // namespace

bool may_be_line_end(const first_difference& where)
{
    return where.read_n > 0 && where.read[0] == '\r';
}

compared compare_crlf(fs_file file, const char* read, std::size_t read_n, const byte_piece* pieces, int count,
                      std::size_t skip, fs_error* error)
{
    // The file holds the pieces' bytes from skip on and a carriage return
    // for each line feed among them: so many bytes are read, at most.
    std::size_t need = 0;
    for (int pass = 0; pass < 2; ++pass) {
        file_bytes f = {file, read, read_n, need > read_n ? need - read_n : 0, error};
        std::size_t to_skip = skip;
        for (int k = 0; k < count; ++k) {
            const std::size_t skipped = to_skip < pieces[k].n ? to_skip : pieces[k].n;
            to_skip -= skipped;
            const char* p = static_cast<const char*>(pieces[k].bytes) + skipped;
            const char* const end = p + (pieces[k].n - skipped);
            while (p < end) {
                const void* line_feed = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
                const char* line_end = line_feed != nullptr ? static_cast<const char*>(line_feed) : end;
                const std::size_t n = static_cast<std::size_t>(line_end - p);
                if (pass == 0) {
                    need += n + (line_end < end ? 2 : 0);
                } else {
                    compared c = match(f, p, n);
                    if (c == compared::same && line_end < end)
                        c = match(f, "\r\n", 2);
                    if (c != compared::same)
                        return c;
                }
                p = line_end < end ? line_end + 1 : end;
            }
        }
    }
    return compared::same;
}
