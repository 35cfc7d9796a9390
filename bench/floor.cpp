// SPDX-License-Identifier: MIT
// The physical floor of a whole run: what writing its output costs with
// nothing computed.  It creates the eight temporaries exclusively, fills
// each to its final size from one small reused buffer, closes it and
// renames it into place, in the program's order.
// Usage (in the output directory): floor <directory holding the eight files>
// (only their sizes are read).  Like the program, it needs no C++ runtime
// library, only the C library.
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const names[8] = {
    "dsp_init_tpb0.inc", "tpb0.dmp", "dsp_init_tpbp0.inc", "tpbp0.dmp",
    "dsp_init_tpmb0.inc", "tpmb0.dmp", "dsp_init_tpmbp0.inc", "tpmbp0.dmp",
};

char buffer[32 * 1024]; // one dump row

// Creates temp exclusively and writes size bytes to it from the buffer.
bool fill(const char* temp, off_t size)
{
    const int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    bool ok = true;
    for (off_t left = size; ok && left > 0;) {
        const std::size_t n = left < off_t{sizeof buffer} ? static_cast<std::size_t>(left) : sizeof buffer;
        ok = write(fd, buffer, n) == static_cast<ssize_t>(n);
        left -= static_cast<off_t>(n);
    }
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
        if (stat(path, &st) != 0)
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
