// SPDX-License-Identifier: MIT
// The comparison with the files there.
#include "check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "capacity.h"
#include "file_system.h"
#include "report.h"

namespace {

struct compared_output {
    char name[max_name];
    fs_file file;       // the existing file, or fs_no_file
    fs_error error;     // why it could not be opened or read
    bool absent;        // no file at the name
    bool not_regular;   // something other than a regular file there
    bool read_failed;   // it could not be opened or read
    bool differs;       // a byte so far differs, or the file is shorter
};

compared_output compared[max_outputs];
int compared_count = 0;

} // namespace

int check_begin(const char* name)
{
    if (compared_count == max_outputs || std::strlen(name) >= max_name) {
        report_failure("cannot check", name, "too many outputs or too long a name");
        return -1;
    }
    compared_output& out = compared[compared_count];
    out = {};
    std::memcpy(out.name, name, std::strlen(name) + 1);
    fs_identity identity;
    out.file = fs_open_regular(name, true, &identity, &out.not_regular, &out.error);
    out.absent = out.file == fs_no_file && !out.not_regular && fs_is_absent(out.error);
    // Unreadable (no permission, no descriptor left, a link loop): said so,
    // with the system's reason, never taken for a missing file.
    out.read_failed = out.file == fs_no_file && !out.not_regular && !out.absent;
    return compared_count++;
}

bool check_write(int output, const void* bytes, std::size_t n)
{
    compared_output& out = compared[output];
    static char chunk[1 << 12];
    const char* p = static_cast<const char*>(bytes);
    while (!out.differs && !out.read_failed && out.file != fs_no_file && n > 0) {
        const std::size_t m = std::min(n, sizeof chunk);
        std::size_t got = 0;
        while (got < m) {
            const long k = fs_read(out.file, chunk + got, m - got, &out.error);
            if (k <= 0) {
                out.read_failed = k < 0;
                break;
            }
            got += static_cast<std::size_t>(k);
        }
        out.differs = !out.read_failed && (got != m || std::memcmp(chunk, p, m) != 0);
        p += m;
        n -= m;
    }
    return true;
}

bool check_end(int output)
{
    compared_output& out = compared[output];
    if (out.file != fs_no_file && !out.differs && !out.read_failed) {
        char extra;
        const long k = fs_read(out.file, &extra, 1, &out.error);
        out.read_failed = k < 0;
        out.differs = k > 0; // longer
    }
    fs_error ignored;
    if (out.file != fs_no_file)
        fs_close(out.file, &ignored);
    out.file = fs_no_file;
    if (out.absent)
        report_finding(out.name, "is missing");
    else if (out.not_regular)
        report_finding(out.name, "is not a regular file");
    else if (out.read_failed)
        report_system_failure("cannot read", out.name, out.error);
    else if (out.differs)
        report_finding(out.name, "differs");
    return !out.differs && !out.absent && !out.not_regular && !out.read_failed;
}

void check_finish()
{
    for (int k = 0; k < compared_count; ++k) {
        fs_error ignored;
        if (compared[k].file != fs_no_file)
            fs_close(compared[k].file, &ignored);
    }
    compared_count = 0;
}
