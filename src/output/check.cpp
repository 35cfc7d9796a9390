// SPDX-License-Identifier: MIT
// The comparison with the files there.
#include "check.h"

#include <cstdio>
#include <cstring>

#include "capacity.h"
#include "file_compare.h"
#include "file_system.h"
#include "line_ends.h"
#include "own_files.h"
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
    bool line_ends;     // and it differs so far only in its line ends, CR LF
};

compared_output compared_outputs[max_outputs];
int compared_count = 0;
bool all_current = true;

// The outputs whose leftovers note_leftover looks for, or null.
const char* const* leftovers_of = nullptr;

// Records name if it is a file of a run that died (own_files.h): under the
// shared lock no run that writes is alive.
void note_leftover(const char* name)
{
    own_kind kind;
    if (leftovers_of != nullptr && own_file_output(name, leftovers_of, &kind) != nullptr) {
        report_finding(name, "is left by a run that was killed (the next run sweeps it)");
        all_current = false;
    }
}

// Nothing is swept, as a check changes nothing; what a killed run left is
// named.  Without the lock (fs_lock_directory) no own file there is known
// to be a dead run's, and none is named.  A folder that cannot be listed
// (one this user may search but not list) is said to hide them, whether
// it holds any or not; the exit status stays that of the outputs.
void check_open(const char* const* names, bool locked, bool)
{
    if (names == nullptr)
        return;
    leftovers_of = locked ? names : nullptr;
    fs_error error = 0;
    if (!fs_each_name(note_leftover, &error)) {
        char reason[256], text[192];
        std::snprintf(reason, sizeof reason, "%s; files a killed run left there, if any, cannot be seen",
                      fs_error_text(error, text, sizeof text));
        report_failure("cannot list the output directory", "", reason);
    }
    leftovers_of = nullptr;
}

int check_begin(const char* name)
{
    if (compared_count == max_outputs || std::strlen(name) >= max_name) {
        report_failure("cannot check", name, "too many outputs or too long a name");
        all_current = false;
        return -1;
    }
    compared_output& out = compared_outputs[compared_count];
    out = {};
    std::memcpy(out.name, name, std::strlen(name) + 1);
    fs_status status;
    out.file = fs_open_regular(name, &status, &out.not_regular, &out.error);
    out.absent = out.file == fs_no_file && !out.not_regular && fs_is_absent(out.error);
    // Unreadable (no permission, no descriptor left, a link loop): said so,
    // with the system's reason, never taken for a missing file.
    out.read_failed = out.file == fs_no_file && !out.not_regular && !out.absent;
    return compared_count++;
}

bool check_write(int output, const byte_piece* pieces, int count, bool)
{
    compared_output& out = compared_outputs[output];
    if (out.file == fs_no_file || out.read_failed || (out.differs && !out.line_ends))
        return true;
    compared c;
    if (!out.differs) {
        // Only from a first difference on is the file read as one whose
        // lines may end in CR LF.
        first_difference where;
        c = compare_pieces(out.file, pieces, count, &out.error, &where);
        out.differs = c == compared::differs;
        if (out.differs && may_be_line_end(where))
            c = compare_crlf(out.file, where.read, where.read_n, pieces, count, where.same, &out.error);
    } else {
        c = compare_crlf(out.file, nullptr, 0, pieces, count, 0, &out.error);
    }
    out.line_ends = out.differs && c == compared::same;
    out.read_failed = c == compared::failed;
    return true;
}

bool check_end(int output)
{
    compared_output& out = compared_outputs[output];
    if (out.file != fs_no_file && (!out.differs || out.line_ends) && !out.read_failed) {
        const compared c = compare_end(out.file, &out.error); // or longer
        out.differs = out.differs || c == compared::differs;
        out.line_ends = out.line_ends && c == compared::same;
        out.read_failed = c == compared::failed;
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
    else if (out.line_ends)
        report_finding(out.name, "differs only in its line ends (CR LF in place of LF)");
    else if (out.differs)
        report_finding(out.name, "differs");
    all_current = all_current && !out.differs && !out.absent && !out.not_regular && !out.read_failed;
    return true;
}

void check_discard()
{
    for (int k = 0; k < compared_count; ++k) {
        fs_error ignored;
        if (compared_outputs[k].file != fs_no_file)
            fs_close(compared_outputs[k].file, &ignored);
    }
    compared_count = 0;
    all_current = true;
}

bool check_commit()
{
    const bool current = all_current;
    check_discard();
    return current;
}

} // namespace

const output_sink checking_sink = {true, check_open, check_begin, check_write, check_end, check_commit,
                                   check_discard};
