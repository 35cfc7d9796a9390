// Temporary files, exclusive creation, the all-or-nothing commit and the
// clean-up on failures and signals.
#include "staging.h"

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
    int fd;                // the open temporary, or -1
    std::FILE* compared;   // checking: the existing file, or null if missing
    bool failed;           // a write has failed (recorded)
    bool differs;          // checking: a byte so far differs
    bool complete;         // the temporary is written and closed
    bool had_old;          // the name held a file, now also reachable as backup_name
    bool moved;            // the temporary has replaced the name
};

staged_output staged[max_outputs];
// Entries below staged_count may have a temporary on disk.  A signal handler
// reads it, so it only changes while the interrupting signals are blocked.
volatile std::sig_atomic_t staged_count = 0;

// Where the outputs go: "" or a directory with its separator.
char prefix[max_path / 2];
// Checking: the outputs are compared with the files there, never written.
bool checking = false;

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
bool close_fd(int fd) { return _close(fd) == 0; }

// Writes up to n bytes; the number written, or -1 with errno set.
long write_some(int fd, const char* bytes, std::size_t n)
{
    return _write(fd, bytes, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
}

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
bool close_fd(int fd) { return close(fd) == 0; }

// Writes up to n bytes; the number written, or -1 with errno set.
long write_some(int fd, const char* bytes, std::size_t n)
{
    ssize_t k;
    do
        k = write(fd, bytes, n);
    while (k < 0 && errno == EINTR);
    return static_cast<long>(k);
}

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

// Writes all n bytes to fd; false with errno set on failure.  A write cut
// short (a file-size limit, a full disk) is retried, and then reports why.
bool write_all(int fd, const char* bytes, std::size_t n)
{
    while (n > 0) {
        const long k = write_some(fd, bytes, n);
        if (k <= 0) {
            if (k == 0)
                errno = EIO;
            return false;
        }
        bytes += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// Compares the next n bytes of output k's existing file with bytes.
void compare_output(int k, const char* bytes, std::size_t n)
{
    staged_output& out = staged[k];
    static char chunk[1 << 12];
    while (!out.differs && out.compared != nullptr && n > 0) {
        const std::size_t m = std::min(n, sizeof chunk);
        out.differs = std::fread(chunk, 1, m, out.compared) != m || std::memcmp(chunk, bytes, m) != 0;
        bytes += m;
        n -= m;
    }
}

// Ends the check of output k: false (recorded) unless the file exists and
// holds exactly the bytes written.
bool end_check(int k)
{
    staged_output& out = staged[k];
    if (out.compared == nullptr) {
        record_failure_line(out.name, "is missing");
        return false;
    }
    const bool read_error = std::ferror(out.compared) != 0;
    out.differs = out.differs || std::fgetc(out.compared) != EOF || std::ferror(out.compared);
    std::fclose(out.compared);
    out.compared = nullptr;
    if (read_error) {
        record_failure("cannot read", out.name, std::strerror(errno));
        return false;
    }
    if (out.differs)
        record_failure_line(out.name, "differs");
    return !out.differs;
}

// Closes whatever is still open, removes every backup and every temporary
// not moved, and empties the list.
void remove_staged_files()
{
    signal_block block;
    for (int k = 0; k < staged_count; ++k) {
        staged_output& out = staged[k];
        if (out.fd >= 0) // abandoned by a failed or interrupted run
            close_fd(out.fd);
        if (out.compared != nullptr)
            std::fclose(out.compared);
        out.fd = -1;
        out.compared = nullptr;
        if (checking)
            continue; // nothing was created
        if (out.had_old)
            remove_file(out.backup_name);
        if (!out.moved)
            remove_file(out.temp_name);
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
// existing file to compare with.  Returns the output's number, or -1
// (recorded) on failure.
int begin_output(const char* name)
{
    exit_if_interrupted();
    char path[max_path];
    const int length = std::snprintf(path, sizeof path, "%s%s", prefix, name);
    if (staged_count == max_outputs || length < 0 || length >= max_path) {
        record_failure("cannot create", name,
                       staged_count == max_outputs ? "too many outputs in one run"
                                                   : std::strerror(ENAMETOOLONG));
        return -1;
    }
    const int k = staged_count;
    staged_output& out = staged[k];
    out = {};
    out.fd = -1;
    std::memcpy(out.name, path, static_cast<std::size_t>(length) + 1);
    if (checking) {
        // A missing file is reported at the end: the run goes on, so that
        // every file that differs is named.
        out.compared = std::fopen(out.name, "rb");
        staged_count = k + 1;
        return k;
    }
    {
        // The temporary is listed before it exists, and the list grows only
        // once it does: a signal in between removes nothing of another run's.
        signal_block block;
        for (int attempt = 0; out.fd < 0 && attempt < 100; ++attempt) {
            sibling_name(out.temp_name, sizeof out.temp_name, path, attempt, ".tmp");
            out.fd = open_exclusive(out.temp_name);
            if (out.fd < 0 && errno != EEXIST)
                break;
        }
        if (out.fd >= 0)
            staged_count = k + 1;
    }
    if (out.fd < 0) {
        record_failure("cannot create", out.name, std::strerror(errno));
        return -1;
    }
    return k;
}

// Writes n bytes to the output (compares them, when checking); false
// (recorded) on failure.
bool write_output(int output, const void* bytes, std::size_t n)
{
    exit_if_interrupted();
    staged_output& out = staged[output];
    const char* from = static_cast<const char*>(bytes);
    if (checking) {
        compare_output(output, from, n);
        return true;
    }
    if (out.failed)
        return false;
    // Unbuffered: every call is a whole include line or dump row, and the
    // file system's cache gathers them better than a copy here would.
    if (write_all(out.fd, from, n))
        return true;
    record_failure("cannot write", out.name, std::strerror(errno));
    out.failed = true;
    return false;
}

// Closes the output's temporary and marks it complete (ends the comparison,
// when checking); false (recorded) if this or any earlier write to it failed.
bool end_output(int output)
{
    if (checking)
        return end_check(output);
    staged_output& out = staged[output];
    const int fd = out.fd;
    out.fd = -1;
    // Some file systems report a failed write only when the file is closed.
    if (!close_fd(fd) && !out.failed) {
        record_failure("cannot close", out.name, std::strerror(errno));
        return false;
    }
    out.complete = !out.failed;
    return out.complete;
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
        remove_staged_files();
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
