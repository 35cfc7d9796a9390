// SPDX-License-Identifier: MIT
// The failure report.
#include "report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// One recorded line.  Names and reasons are copied: names are the run's own
// (short), reasons the system's texts; the directory is printed from the
// caller's string, so its length is never limited here.
struct record {
    const char* action; // null for a finding
    char name[96];
    char reason[192];
    char kept_in[96];   // "" for none
};

record records[40];
int record_count = 0;
const char* directory_shown = nullptr;
// Whether a failure or a finding has been written to stderr.
bool failure_said = false;

void copy(char* to, std::size_t size, const char* from)
{
    std::snprintf(to, size, "%s", from ? from : "");
}

record* new_record()
{
    // A full report keeps its first lines: they name the first failure.
    return record_count < static_cast<int>(sizeof records / sizeof records[0])
               ? &records[record_count++]
               : nullptr;
}

// Prints name in the output directory, or the directory itself for "".
void print_name(const char* name)
{
    if (*name == '\0') {
        std::fputs(directory_shown != nullptr && *directory_shown != '\0' ? directory_shown : ".", stderr);
        return;
    }
    if (directory_shown != nullptr && *directory_shown != '\0') {
        std::fputs(directory_shown, stderr);
        const char last = directory_shown[std::strlen(directory_shown) - 1];
        if (last != '/' && last != '\\')
            std::fputc('/', stderr);
    }
    std::fputs(name, stderr);
}

} // namespace

void report_directory(const char* directory) { directory_shown = directory; }

void report_failure(const char* action, const char* name, const char* reason, const char* kept_in)
{
    if (record* r = new_record()) {
        r->action = action;
        copy(r->name, sizeof r->name, name);
        copy(r->reason, sizeof r->reason, reason);
        copy(r->kept_in, sizeof r->kept_in, kept_in);
    }
}

void report_system_failure(const char* action, const char* name, fs_error error)
{
    char text[192];
    report_failure(action, name, fs_error_text(error, text, sizeof text));
}

void report_finding(const char* name, const char* what)
{
    report_failure(nullptr, name, what);
}

void print_report()
{
    for (int k = 0; k < record_count; ++k) {
        const record& r = records[k];
        std::fputs("dsp_init_tables: ", stderr);
        if (r.action == nullptr) {
            print_name(r.name);
            std::fprintf(stderr, " %s\n", r.reason);
            continue;
        }
        std::fprintf(stderr, "%s ", r.action);
        print_name(r.name);
        std::fprintf(stderr, ": %s", r.reason);
        if (r.kept_in[0] != '\0') {
            std::fputs("; its old content is in ", stderr);
            print_name(r.kept_in);
        }
        std::fputc('\n', stderr);
    }
    std::fflush(stderr);
    failure_said = failure_said || record_count > 0;
    record_count = 0;
}

void say_failure(const char* format, ...)
{
    std::fputs("dsp_init_tables: ", stderr);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    failure_said = true;
}

void report_begin()
{
    record_count = 0;
    failure_said = false;
}

void say_unsaid_failure(const char* what, const char* directory)
{
    if (!failure_said)
        say_failure("%s in %s failed: reason unknown", what, directory);
}
