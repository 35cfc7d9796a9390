// SPDX-License-Identifier: MIT
// The physical floor of a whole run: what writing its output costs with
// nothing computed.  It creates the eight temporaries exclusively, writes
// each whole with one writev from one small buffer (its final size, as
// several views of the same 64 KiB), closes it and renames it into place,
// in the program's order.  Linked statically: no dynamic loader at start.
//
// It does not preallocate (fallocate) the files, and neither does the
// program, although that would win time: ext4 flushes a file renamed over
// another at the rename only while its blocks are not yet allocated, so
// preallocated tables could read as zeros after a crash.
//
// Usage (in the output directory): floor <directory holding the eight files>
// (only their sizes are read).
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

const char* const names[8] = {
    "dsp_init_tpb0.inc", "tpb0.dmp", "dsp_init_tpbp0.inc", "tpbp0.dmp",
    "dsp_init_tpmb0.inc", "tpmb0.dmp", "dsp_init_tpmbp0.inc", "tpmbp0.dmp",
};

constexpr std::size_t chunk = 64 * 1024;
char buffer[chunk];

// Creates temp exclusively and writes size bytes to it in one writev.
bool fill(const char* temp, off_t size)
{
    const int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    iovec views[64];
    int n = 0;
    for (off_t left = size; left > 0 && n < 64; ++n) {
        views[n].iov_base = buffer;
        views[n].iov_len = left < off_t{chunk} ? static_cast<std::size_t>(left) : chunk;
        left -= static_cast<off_t>(views[n].iov_len);
    }
    const bool ok = writev(fd, views, n) == size;
    return close(fd) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: floor <directory holding the eight files>\n");
        return 2;
    }
    std::memset(buffer, 0x5A, sizeof buffer);
    off_t sizes[8];
    for (int k = 0; k < 8; ++k) {
        char path[4096];
        struct stat st;
        std::snprintf(path, sizeof path, "%s/%s", argv[1], names[k]);
        if (stat(path, &st) != 0 || st.st_size > off_t{64 * chunk})
            return 1;
        sizes[k] = st.st_size;
    }
    char temps[8][64];
    for (int k = 0; k < 8; ++k) {
        std::snprintf(temps[k], sizeof temps[k], "%s.%ld.tmp", names[k], static_cast<long>(getpid()));
        if (!fill(temps[k], sizes[k]))
            return 1;
    }
    for (int k = 0; k < 8; ++k)
        if (std::rename(temps[k], names[k]) != 0)
            return 1;
    return 0;
}
