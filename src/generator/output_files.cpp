// Temporary files, exclusive creation, the all-or-nothing commit and the
// clean-up on failures and signals.
#include "output_files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr int max_path = 1024;

// One output of the run.  The name is copied: the caller's string need not
// outlive the call.  backup holds the name's old file during the commit.
struct staged_output {
    char name[max_path];
    char temp_name[max_path + 32];
    char backup_name[max_path + 32];
    bool complete;   // the temporary is written, flushed and closed
    bool had_old;    // the name held a file, now also reachable as backup_name
    bool moved;      // the temporary has replaced the name
};

staged_output staged[max_outputs];
// Entries below staged_count may have a temporary on disk.  A signal handler
// reads it, so it only changes while the interrupting signals are blocked.
volatile std::sig_atomic_t staged_count = 0;
int open_index = -1;           // the entry whose temporary is open, or -1
std::FILE* open_stream = nullptr;
bool open_failed = false;      // a write to the open temporary has failed

// Where the outputs go: "" or a directory with its separator.
char prefix[max_path / 2];
// Checking: the outputs are compared with the files there, never written.
bool checking = false;
bool open_missing = false;     // the file to compare with does not exist
bool open_differs = false;     // it differs from what was written so far

// Failure reports wait here until the clean-up is done: a stderr that is
// closed or a broken pipe must never stop the temporaries' removal.
char report[4 * max_path];
std::size_t report_length = 0;

// Records "dsp_init_tables: <action> <name>: <reason>" for the report.
void record_failure(const char* action, const char* name, const char* reason)
{
    const int n = std::snprintf(report + report_length, sizeof report - report_length,
                                "dsp_init_tables: %s %s: %s\n", action, name, reason);
    if (n > 0)
        report_length = std::min(report_length + n, sizeof report - 1);
}

// Records "dsp_init_tables: <name> <what>" for the report.
void record_failure_line(const char* name, const char* what)
{
    const int n = std::snprintf(report + report_length, sizeof report - report_length,
                                "dsp_init_tables: %s %s\n", name, what);
    if (n > 0)
        report_length = std::min(report_length + n, sizeof report - 1);
}

// Writes the recorded failures to stderr and forgets them; errors are
// ignored, as there is nowhere left to report them.
void print_report()
{
    if (report_length > 0) {
        std::fwrite(report, 1, report_length, stderr);
        std::fflush(stderr);
    }
    report_length = 0;
}

#ifdef _WIN32
// Ctrl-C, Ctrl-Break or a closed console: the handler runs in a thread of
// its own, so it only raises this flag; the main thread cleans up at its
// next output call, or when the commit is over, and exits as Ctrl-C does.
volatile LONG interrupted = 0;
constexpr UINT interrupted_exit = 0xC000013A; // STATUS_CONTROL_C_EXIT

BOOL WINAPI on_console_event(DWORD event)
{
    InterlockedExchange(&interrupted, 1);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    // The system ends the process when this returns: wait for the main
    // thread, which exits once it has cleaned up.
    Sleep(INFINITE);
    return TRUE;
}

void exit_if_interrupted()
{
    if (InterlockedCompareExchange(&interrupted, 0, 0) != 0) {
        discard_outputs();
        ExitProcess(interrupted_exit);
    }
}

// Nothing to hold back: the console handler only raises a flag, which the
// main thread reads when the commit is over.
struct signal_block {
    signal_block() {}
    ~signal_block() {}
};

int open_exclusive(const char* path)
{
    return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
long process_id() { return _getpid(); }
std::FILE* stream_of(int fd) { return _fdopen(fd, "wb"); }
void close_fd(int fd) { _close(fd); }

// The system's text for its last error, without the trailing period.
const char* last_error_text()
{
    static char text[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, GetLastError(), 0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.'))
        text[--n] = '\0';
    return n > 0 ? text : "unknown error";
}

// Replaces to by from in one step; rename() refuses an existing target here.
bool move_over(const char* from, const char* to, const char** reason)
{
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING))
        return true;
    *reason = last_error_text();
    return false;
}

// Makes a second name for the file at name, or a copy where links cannot be.
bool keep_old_file(const char* name, const char* backup, const char** reason)
{
    if (CreateHardLinkA(backup, name, nullptr) || CopyFileA(name, backup, TRUE))
        return true;
    *reason = last_error_text();
    return false;
}

// Removes the file at name, read-only or not: the old file kept aside of a
// read-only output is read-only too.
bool remove_file(const char* name)
{
    return DeleteFileA(name) || (SetFileAttributesA(name, FILE_ATTRIBUTE_NORMAL) && DeleteFileA(name));
}

bool exists(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

bool is_directory(const char* name)
{
    DWORD attributes = GetFileAttributesA(name);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A directory, or a link to one: where outputs may go.
bool names_a_directory(const char* name) { return is_directory(name); }
#else
constexpr int interrupting_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Removes every temporary, then ends the process by the same signal, so
// that its caller sees it (status 128 + signal in a shell).  Only
// async-signal-safe calls: unlink and raise.
extern "C" void on_interrupt(int signal_number)
{
    for (int k = 0; k < staged_count; ++k)
        unlink(staged[k].temp_name);
    raise(signal_number); // the handler was reset to the default on entry
}

void exit_if_interrupted() {} // a signal's handler cleans up by itself

// Holds the interrupting signals back while it lives: they wait, then
// arrive when it ends.
struct signal_block {
    sigset_t old;
    signal_block()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int s : interrupting_signals)
            sigaddset(&set, s);
        sigprocmask(SIG_BLOCK, &set, &old);
    }
    ~signal_block() { sigprocmask(SIG_SETMASK, &old, nullptr); }
    signal_block(const signal_block&) = delete;
    signal_block& operator=(const signal_block&) = delete;
};

int open_exclusive(const char* path)
{
    // O_EXCL never opens an existing file and never follows a link at path.
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}
long process_id() { return static_cast<long>(getpid()); }
std::FILE* stream_of(int fd) { return fdopen(fd, "wb"); }
void close_fd(int fd) { close(fd); }

// Replaces to (a file or a link, never a link's target) by from in one step.
bool move_over(const char* from, const char* to, const char** reason)
{
    if (std::rename(from, to) == 0)
        return true;
    *reason = std::strerror(errno);
    return false;
}

// Copies the file at name to a new file backup, byte for byte.
bool copy_file(const char* name, const char* backup)
{
    const int in = open(name, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = open_exclusive(backup);
    bool ok = out >= 0;
    static char buffer[1 << 16];
    for (ssize_t n; ok && (n = read(in, buffer, sizeof buffer)) != 0;)
        ok = n > 0 && write(out, buffer, static_cast<std::size_t>(n)) == n;
    const int saved = errno;
    close(in);
    if (out >= 0 && close(out) != 0)
        ok = false;
    if (!ok && out >= 0)
        unlink(backup);
    errno = saved;
    return ok;
}

// Makes a second name for the file (or link) at name, or a copy where a
// link cannot be made (a file system without them, a file of another user).
bool keep_old_file(const char* name, const char* backup, const char** reason)
{
    if (linkat(AT_FDCWD, name, AT_FDCWD, backup, 0) == 0 || copy_file(name, backup))
        return true;
    *reason = std::strerror(errno);
    return false;
}

bool remove_file(const char* name) { return unlink(name) == 0; }

bool exists(const char* name)
{
    struct stat st;
    return lstat(name, &st) == 0;
}

bool is_directory(const char* name)
{
    struct stat st;
    return lstat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

// A directory, or a link to one: where outputs may go.
bool names_a_directory(const char* name)
{
    struct stat st;
    return stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}
#endif

// "<name>.<process id>-<attempt><suffix>": a name no other run uses.  It
// always fits, since names are shorter than max_path.
void sibling_name(char* out, std::size_t size, const char* name, int attempt, const char* suffix)
{
    const int n = std::snprintf(out, size, "%s.%ld-%d%s", name, process_id(), attempt, suffix);
    if (n < 0 || static_cast<std::size_t>(n) >= size)
        out[0] = '\0'; // unreachable; an empty name fails to open
}

// Gives every moved output back its old file, or removes it where there was
// none, last moved first; false if any could not be restored (recorded).
bool undo_moves()
{
    bool all = true;
    for (int k = staged_count - 1; k >= 0; --k) {
        staged_output& out = staged[k];
        if (!out.moved)
            continue;
        const char* reason = nullptr;
        if (out.had_old ? move_over(out.backup_name, out.name, &reason) : remove_file(out.name)) {
            out.moved = false;
            out.had_old = false;
            continue;
        }
        if (reason == nullptr)
            reason = std::strerror(errno);
        if (out.had_old) {
            char text[2 * max_path + 64];
            std::snprintf(text, sizeof text, "%s; its old content is in %s", reason,
                          out.backup_name);
            record_failure("cannot restore", out.name, text);
        } else {
            record_failure("cannot remove the new", out.name, reason);
        }
        out.had_old = false; // the backup is all that is left of it: keep it
        all = false;
    }
    return all;
}

// Removes every backup and every temporary not moved, and empties the list.
void remove_staged_files()
{
    signal_block block;
    if (open_stream != nullptr) { // abandoned by a failed or interrupted run
        std::fclose(open_stream);
        open_stream = nullptr;
        open_index = -1;
    }
    for (int k = 0; k < staged_count; ++k) {
        if (staged[k].had_old)
            remove_file(staged[k].backup_name);
        if (!staged[k].moved)
            remove_file(staged[k].temp_name);
    }
    staged_count = 0;
}

} // namespace

// Installs the signal handling; file-size limits and broken pipes become
// ordinary errors instead of fatal signals.
void install_output_guards()
{
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    std::signal(SIGXFSZ, SIG_IGN); // writes past the limit now fail with EFBIG
    std::signal(SIGPIPE, SIG_IGN); // writes to a closed pipe now fail with EPIPE
    for (int s : interrupting_signals) {
        struct sigaction action = {}, old = {};
        sigaction(s, nullptr, &old);
        if (old.sa_handler == SIG_IGN)
            continue; // ignored by whoever started us (nohup): stays so
        action.sa_handler = on_interrupt;
        sigfillset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(s, &action, nullptr);
    }
#endif
}

// Directs the outputs into directory (null or "" for the current one) and,
// when check_only, compares them with the files there instead of writing.
bool set_output_directory(const char* directory, bool check_only)
{
    checking = check_only;
    prefix[0] = '\0';
    if (directory == nullptr || *directory == '\0')
        return true;
    if (!names_a_directory(directory)) {
        record_failure("cannot use the output directory", directory,
                       exists(directory) ? std::strerror(ENOTDIR) : std::strerror(ENOENT));
        print_report();
        return false;
    }
    const std::size_t n = std::strlen(directory);
    const bool has_separator = directory[n - 1] == '/' || directory[n - 1] == '\\';
    if (n + 1 >= sizeof prefix / 2) {
        record_failure("cannot use the output directory", directory, std::strerror(ENAMETOOLONG));
        print_report();
        return false;
    }
    std::snprintf(prefix, sizeof prefix, "%s%s", directory, has_separator ? "" : "/");
    return true;
}

// Starts the output name: a new, exclusive temporary, or when checking, the
// existing file to compare with; false (recorded) on failure.
bool begin_output(const char* name)
{
    exit_if_interrupted();
    char path[max_path];
    const int length = std::snprintf(path, sizeof path, "%s%s", prefix, name);
    if (staged_count == max_outputs || length < 0 || length >= max_path) {
        record_failure("cannot create", name,
                       staged_count == max_outputs ? "too many outputs in one run"
                                                   : std::strerror(ENAMETOOLONG));
        return false;
    }
    staged_output& out = staged[checking ? 0 : staged_count];
    out = {};
    std::memcpy(out.name, path, static_cast<std::size_t>(length) + 1);
    open_index = checking ? 0 : staged_count;
    open_failed = false;
    open_differs = false;
    // Include files arrive a row (a few KiB) at a time: a buffer larger
    // than the default keeps that to a handful of system calls per file.
    // Only one output is open at a time, so they share one buffer.
    static char buffer[1 << 16];
    if (checking) {
        // A missing file is found out at the end: the writer goes on, so
        // that it does to its tables all that a real run does.
        open_stream = std::fopen(out.name, "rb");
        open_missing = open_stream == nullptr;
        if (open_stream != nullptr)
            std::setvbuf(open_stream, buffer, _IOFBF, sizeof buffer);
        return true;
    }
    int fd = -1;
    {
        // The temporary is listed before it exists, and the list grows only
        // once it does: a signal in between removes nothing of another run's.
        signal_block block;
        for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
            sibling_name(out.temp_name, sizeof out.temp_name, path, attempt, ".tmp");
            fd = open_exclusive(out.temp_name);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd >= 0)
            staged_count = staged_count + 1;
    }
    if (fd < 0) {
        record_failure("cannot create", out.name, std::strerror(errno));
        return false;
    }
    open_stream = stream_of(fd);
    if (open_stream == nullptr) {
        record_failure("cannot create", out.name, std::strerror(errno));
        close_fd(fd);
        return false;
    }
    std::setvbuf(open_stream, buffer, _IOFBF, sizeof buffer);
    return true;
}

// Compares the next n bytes of the file being checked with bytes.
void compare_output(const void* bytes, std::size_t n)
{
    static char chunk[1 << 12];
    const char* want = static_cast<const char*>(bytes);
    while (!open_differs && !open_missing && n > 0) {
        const std::size_t k = std::min(n, sizeof chunk);
        open_differs = std::fread(chunk, 1, k, open_stream) != k || std::memcmp(chunk, want, k) != 0;
        want += k;
        n -= k;
    }
}

// Writes n bytes to the output (compares them, when checking); false
// (recorded) on failure.
bool write_output(const void* bytes, std::size_t n)
{
    exit_if_interrupted();
    if (checking) {
        compare_output(bytes, n);
        return true;
    }
    if (open_failed)
        return false;
    if (std::fwrite(bytes, 1, n, open_stream) == n)
        return true;
    record_failure("cannot write", staged[open_index].name, std::strerror(errno));
    open_failed = true;
    return false;
}

// Ends the check of the open output: false (recorded) unless the file
// exists and holds exactly the bytes written.
bool end_check(staged_output& out)
{
    if (open_missing) {
        record_failure_line(out.name, "is missing");
        return false;
    }
    const bool read_error = std::ferror(open_stream) != 0;
    open_differs = open_differs || std::fgetc(open_stream) != EOF || std::ferror(open_stream);
    std::fclose(open_stream);
    open_stream = nullptr;
    if (read_error) {
        record_failure("cannot read", out.name, std::strerror(errno));
        return false;
    }
    if (open_differs)
        record_failure_line(out.name, "differs");
    return !open_differs;
}

// Flushes and closes the temporary and marks it complete (ends the
// comparison, when checking); false (recorded) if this or any earlier write
// to it failed.
bool end_output()
{
    staged_output& out = staged[open_index];
    open_index = -1;
    if (checking)
        return end_check(out);
    std::FILE* stream = open_stream;
    open_stream = nullptr;
    if (open_failed) {
        std::fclose(stream);
        return false;
    }
    // A write error may surface only when the buffered bytes are flushed.
    if (std::fflush(stream) != 0 || std::ferror(stream)) {
        record_failure("cannot write", out.name, std::strerror(errno));
        std::fclose(stream);
        return false;
    }
    if (std::fclose(stream) != 0) {
        record_failure("cannot close", out.name, std::strerror(errno));
        return false;
    }
    out.complete = true;
    return true;
}

// Moves every temporary over its name, in order, all or nothing; on
// failure removes the temporaries and reports.
//
// First each existing name gets a second name, a backup (a hard link, so
// the name itself never changes); then each temporary replaces its name in
// one atomic move.  If a move fails, the moved names get their backups back
// (or are removed where there was no file), so every name holds what it
// held before.  Interrupting signals wait until this is over.
bool commit_outputs()
{
    if (checking) { // nothing was written: report what differs
        const bool same = report_length == 0;
        print_report();
        return same;
    }
    bool ok = true;
    {
        signal_block block;
        for (int k = 0; ok && k < staged_count; ++k) {
            staged_output& out = staged[k];
            const char* reason = nullptr;
            if (!out.complete) {
                record_failure("cannot commit", out.name, "its temporary is incomplete");
                ok = false;
            } else if (is_directory(out.name)) {
                // a directory cannot be replaced by a file
                record_failure("cannot replace", out.name, std::strerror(EISDIR));
                ok = false;
            } else if (exists(out.name)) {
                for (int attempt = 0; !out.had_old && attempt < 100; ++attempt) {
                    sibling_name(out.backup_name, sizeof out.backup_name, out.name, attempt, ".old");
                    out.had_old = keep_old_file(out.name, out.backup_name, &reason);
                    if (!out.had_old && errno != EEXIST)
                        break;
                }
                if (!out.had_old) {
                    record_failure("cannot keep the old", out.name, reason);
                    ok = false;
                }
            }
        }
        for (int k = 0; ok && k < staged_count; ++k) {
            const char* reason = nullptr;
            if (move_over(staged[k].temp_name, staged[k].name, &reason)) {
                staged[k].moved = true;
            } else {
                record_failure("cannot replace", staged[k].name, reason);
                ok = false;
            }
        }
        if (!ok)
            undo_moves();
        remove_staged_files();
    }
    exit_if_interrupted();
    print_report();
    return ok;
}

// Removes every temporary not yet committed, then reports any recorded
// failure.
void discard_outputs()
{
    remove_staged_files();
    print_report();
}
