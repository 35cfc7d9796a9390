// SPDX-License-Identifier: MIT
// The Windows file system's calls made to fail through the table of calls,
// and the real refusals of Windows (a file another program holds open in
// each sharing mode, a read-only file): each name stays all old or all new,
// no backup is left, and no attribute of the user's file changes.  And the
// output directory's lock: who waits for whom, the waiting message, a lock
// file removed under a waiting process, no lock file left behind, and a
// check where no lock file can be made.  A run ended at each call of its
// commit's clean-up, as if killed, then a file deleted; a current file
// changed in place under a run; a check that cannot list its folder.  The
// reasons reported are the system's texts as one clause of a line: without
// their period and line end.
#include <climits>
#include <cstdio>
#include <cwchar>
#include <future>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

#include "fault_plan.h"
#include "four_outputs.h"
#include "output/file_system.h"
#include "output/windows/system_calls.h"

namespace {

const windows_system_calls real = windows_system_calls_default();

// The last component of a path, narrowed (the names here are ASCII).
std::string base(LPCWSTR path)
{
    const wchar_t* slash = std::wcsrchr(path, L'\\');
    std::string name;
    for (const wchar_t* c = slash ? slash + 1 : path; *c; ++c)
        name += static_cast<char>(*c);
    return name;
}

std::string name_of(HANDLE file)
{
    wchar_t path[MAX_PATH * 4];
    const DWORD n = GetFinalPathNameByHandleW(file, path, MAX_PATH * 4, 0);
    return n == 0 || n >= MAX_PATH * 4 ? "" : base(path);
}

// Whether the call on name is planned to fail; sets the last error.
bool hit(const char* call, const std::string& name)
{
    long error = 0;
    if (!planned_fault(call, name, &error))
        return false;
    SetLastError(static_cast<DWORD>(error));
    return true;
}

HANDLE WINAPI faulty_create_file(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES s,
                                 DWORD disposition, DWORD flags, HANDLE t)
{
    return hit("create_file", base(name)) ? INVALID_HANDLE_VALUE
                                          : real.create_file(name, access, share, s, disposition, flags, t);
}
BOOL WINAPI faulty_write_file(HANDLE f, LPCVOID bytes, DWORD n, LPDWORD written, LPOVERLAPPED o)
{
    return hit("write_file", name_of(f)) ? FALSE : real.write_file(f, bytes, n, written, o);
}
BOOL WINAPI faulty_read_file(HANDLE f, LPVOID bytes, DWORD n, LPDWORD got, LPOVERLAPPED o)
{
    return hit("read_file", name_of(f)) ? FALSE : real.read_file(f, bytes, n, got, o);
}
BOOL WINAPI faulty_close_handle(HANDLE h)
{
    if (hit("close_handle", name_of(h))) {
        real.close_handle(h);
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return real.close_handle(h);
}
// A move hits the name it moves to.
BOOL WINAPI faulty_move_file(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    return hit("move_file", base(to)) ? FALSE : real.move_file(from, to, flags);
}
BOOL WINAPI faulty_delete_file(LPCWSTR name)
{
    return hit("delete_file", base(name)) ? FALSE : real.delete_file(name);
}
BOOL WINAPI faulty_lock_file(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED o)
{
    return hit("lock_file", name_of(file)) ? FALSE : real.lock_file(file, flags, reserved, low, high, o);
}

bool is_temporary(LPCWSTR path) { return base(path).ends_with(".tmp"); }

// The move of the run's file to "c" fails (its old file is renamed aside
// and back all the same).
BOOL WINAPI move_into_c_fails(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    if (base(to) == "c" && is_temporary(from)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return real.move_file(from, to, flags);
}

// The move to "c" fails, and so does putting b's old file back.
BOOL WINAPI move_fails_for_c_and_for_the_put_back_of_b(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    if ((base(to) == "c" && is_temporary(from)) || (base(to) == "b" && !is_temporary(from))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return real.move_file(from, to, flags);
}

// What the run below reports: its move to c fails, then the roll-back
// finds every name filled by another program.
const std::string filled_during_roll_back_report =
    "dsp_init_tables: cannot replace c: <e>\n" + filled_during_roll_back;

// Another run completes while this one moves: its files replace a to d,
// then the move of this run's file to "c" fails.
BOOL WINAPI move_while_another_run_completes(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    if (base(to) == "c" && is_temporary(from)) {
        for (const char* name : four_names) {
            std::ofstream("other", std::ios::binary) << "other " << name;
            fs::rename("other", name);
        }
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return real.move_file(from, to, flags);
}

// Puts the faulty calls in the table, with move_file for the moves if given.
void use_faulty_calls(BOOL(WINAPI* move_file)(LPCWSTR, LPCWSTR, DWORD) = nullptr)
{
    windows_calls = {.create_file = faulty_create_file,
                     .write_file = faulty_write_file,
                     .read_file = faulty_read_file,
                     .close_handle = faulty_close_handle,
                     .get_file_information = real.get_file_information,
                     .get_file_type = real.get_file_type,
                     .move_file = move_file ? move_file : faulty_move_file,
                     .delete_file = faulty_delete_file,
                     .find_first_file = real.find_first_file,
                     .find_next_file = real.find_next_file,
                     .find_close = real.find_close,
                     .get_full_path_name = real.get_full_path_name,
                     .lock_file = faulty_lock_file,
                     .unlock_file = real.unlock_file,
                     .flush_file_buffers = real.flush_file_buffers,
                     .reopen_file = real.reopen_file,
                     .tick_count = real.tick_count,
                     .sleep = real.sleep};
}

// What another program, or Windows itself, does to c before the run: holds
// it open, sharing read, read and write, or read, write and delete access;
// or makes it read-only.
enum class holder { none, read, read_write, read_write_delete, read_only };

struct fault_case {
    const char* what;
    fault faults[2];
    bool old_files;
    bool committed;
    const char* report; // "<e>" stands for the text of error
    DWORD error;
    const char* after;  // a, b, c, d: 'o' old, 'n' new, 'x' another run's
    int others = 0;     // files besides a, b, c, d: backups kept
    BOOL(WINAPI* move_file)(LPCWSTR, LPCWSTR, DWORD) = nullptr;
    holder c_held = holder::none;
};

void PrintTo(const fault_case& c, std::ostream* os) { *os << c.what; }

// The system's own text for error, as it gives it: on Windows a sentence
// with its period and line end ("Access is denied.\r\n"), under wine
// another ("Access denied.\r\n"), and either in the user's language.
std::string system_text(DWORD error)
{
    char text[512];
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                   text, sizeof text, nullptr);
    return std::string(text, n);
}

// Checks that reason, as reported for error, is the system's text for it
// without what ends it: no period, space, CR or LF at its end.
void expect_reason(const std::string& reason, DWORD error)
{
    constexpr std::string_view ending = ". \r\n";
    const std::string system = system_text(error);
    ASSERT_FALSE(system.empty()) << "the system has no text for " << error;
    ASSERT_FALSE(reason.empty()) << "no reason for " << error;
    EXPECT_EQ(ending.find(reason.back()), std::string_view::npos)
        << ::testing::PrintToString(reason) << " ends in a period or white space";
    EXPECT_TRUE(system.starts_with(reason) && system.find_first_not_of(ending, reason.size()) == std::string::npos)
        << ::testing::PrintToString(reason) << " is not the text of " << error << ": "
        << ::testing::PrintToString(system);
}

// Matches report with wanted, in which each "<e>" stands for a reason: the
// text up to what follows "<e>" in wanted.  The reasons go to *reasons;
// false if the rest differs.
bool match_report(const std::string& report, const std::string& wanted, std::vector<std::string>* reasons)
{
    std::size_t at = 0;
    for (std::size_t from = 0;;) {
        const std::size_t slot = wanted.find("<e>", from);
        const std::string part = wanted.substr(from, slot == std::string::npos ? slot : slot - from);
        if (report.compare(at, part.size(), part) != 0)
            return false;
        at += part.size();
        if (slot == std::string::npos)
            return at == report.size();
        from = slot + 3;
        const std::string next = wanted.substr(from, wanted.find("<e>", from) - from);
        const std::size_t end = next.empty() ? report.size() : report.find(next, at);
        if (end == std::string::npos)
            return false;
        reasons->push_back(report.substr(at, end - at));
        at = end;
    }
}

// Checks report against wanted, each "<e>" in it the reason for error.
void expect_report(const std::string& report, const std::string& wanted, DWORD error)
{
    std::vector<std::string> reasons;
    ASSERT_TRUE(match_report(report, wanted, &reasons)) << "reported:\n" << report << "wanted:\n" << wanted;
    for (const std::string& reason : reasons)
        expect_reason(reason, error);
}

class WindowsCallFault : public InTempDir, public ::testing::WithParamInterface<fault_case> {
protected:
    void TearDown() override
    {
        windows_calls = real;
        plan_no_faults();
        close_output_directory();
        SetFileAttributesW(L"c", FILE_ATTRIBUTE_NORMAL);
        InTempDir::TearDown();
    }
};

TEST_P(WindowsCallFault, LeavesOldOrNew)
{
    const fault_case& c = GetParam();
    if (c.old_files)
        fill_four("old");
    HANDLE held = INVALID_HANDLE_VALUE;
    const DWORD sharing = c.c_held == holder::read                ? FILE_SHARE_READ
                          : c.c_held == holder::read_write        ? FILE_SHARE_READ | FILE_SHARE_WRITE
                          : c.c_held == holder::read_write_delete ? FILE_SHARE_READ | FILE_SHARE_WRITE |
                                                                        FILE_SHARE_DELETE
                                                                  : 0;
    if (sharing != 0) {
        held = CreateFileW(L"c", GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    if (c.c_held == holder::read_only) {
        ASSERT_TRUE(SetFileAttributesW(L"c", FILE_ATTRIBUTE_READONLY));
    }
    ASSERT_TRUE(set_output_directory(nullptr, false));
    planned[0] = c.faults[0];
    planned[1] = c.faults[1];
    use_faulty_calls(c.move_file);
    ::testing::internal::CaptureStderr();
    const bool committed = stage_four();
    windows_calls = real;
    const std::string report = ::testing::internal::GetCapturedStderr();
    close_output_directory(); // which removes the lock file
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held); // a backup deleted while held goes now
    expect_report(report, c.report, c.error);
    EXPECT_EQ(committed, c.committed);
    if (c.c_held == holder::read_only) {
        EXPECT_NE(GetFileAttributesW(L"c") & FILE_ATTRIBUTE_READONLY, 0u) << "c is no longer read-only";
    }
    SetFileAttributesW(L"c", FILE_ATTRIBUTE_NORMAL);
    expect_four(c.after, c.others);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowsCallFault,
    ::testing::Values(
        fault_case{"close_fails", {{"close_handle", "b.", 0}}, true, false,
                   "dsp_init_tables: cannot close b: <e>\n", ERROR_WRITE_FAULT, "oooo"},
        fault_case{"write_fails", {{"write_file", "c.", ERROR_DISK_FULL}}, true, false,
                   "dsp_init_tables: cannot write c: <e>\n", ERROR_DISK_FULL, "oooo"},
        fault_case{"create_fails", {{"create_file", "d.", ERROR_ACCESS_DENIED}}, true, false,
                   "dsp_init_tables: cannot create d: <e>\n", ERROR_ACCESS_DENIED, "oooo"},
        // a file that cannot be read is no file to keep: it is replaced
        fault_case{"comparison_read_fails", {{"read_file", "b", ERROR_IO_DEVICE}}, true, true, "", 0, "nnnn"},
        fault_case{"look_fails_before_a_failing_move",
                   {{"create_file", "c", ERROR_IO_DEVICE}, {"move_file", "d", ERROR_ACCESS_DENIED}}, true,
                   false, "dsp_init_tables: cannot look at c: <e>\n", ERROR_IO_DEVICE, "oooo"},
        // c cannot be renamed aside: refused before the first move
        fault_case{"set_aside_fails", {{"move_file", "c.", ERROR_SHARING_VIOLATION}}, true, false,
                   "dsp_init_tables: cannot keep the old c: <e>\n", ERROR_SHARING_VIOLATION, "oooo"},
        // the moved names get their old files back, and no backup stays
        fault_case{"move_fails", {}, true, false, "dsp_init_tables: cannot replace c: <e>\n",
                   ERROR_ACCESS_DENIED, "oooo", 0, move_into_c_fails},
        fault_case{"move_fails_in_an_empty_folder", {}, false, false, "dsp_init_tables: cannot replace c: <e>\n",
                   ERROR_ACCESS_DENIED, "----", 0, move_into_c_fails},
        fault_case{"put_back_fails", {}, true, false,
                   "dsp_init_tables: cannot replace c: <e>\n"
                   "dsp_init_tables: cannot restore b: <e>; its old content is in .b.dsp_init_tables-0.old\n",
                   ERROR_ACCESS_DENIED, "onoo", 1, move_fails_for_c_and_for_the_put_back_of_b},
        // names another program has filled since are left as they are
        fault_case{"others_fill_names_in_roll_back", {}, true, false,
                   filled_during_roll_back_report.c_str(), ERROR_ACCESS_DENIED, "xxxx", 2,
                   move_while_another_run_completes},
        fault_case{"backup_removal_fails", {{"delete_file", "b.", ERROR_SHARING_VIOLATION}}, true, true,
                   "dsp_init_tables: cannot remove .b.dsp_init_tables-0.old: <e>\n", ERROR_SHARING_VIOLATION,
                   "nnnn", 1},
        // another program holds c open: without delete sharing Windows
        // lets no program rename or replace it, and the run is refused
        // before its first move; with it, c is renamed aside and replaced
        fault_case{"held_open_sharing_read", {}, true, false, "dsp_init_tables: cannot keep the old c: <e>\n",
                   ERROR_SHARING_VIOLATION, "oooo", 0, nullptr, holder::read},
        fault_case{"held_open_sharing_read_and_write", {}, true, false,
                   "dsp_init_tables: cannot keep the old c: <e>\n", ERROR_SHARING_VIOLATION, "oooo", 0, nullptr,
                   holder::read_write},
        fault_case{"held_open_sharing_read_write_and_delete", {}, true, true, "", 0, "nnnn", 0, nullptr,
                   holder::read_write_delete},
        // Windows replaces no read-only file: refused, and c stays read-only
        fault_case{"read_only_file", {}, true, false, "dsp_init_tables: cannot keep the old c: <e>\n",
                   ERROR_ACCESS_DENIED, "oooo", 0, nullptr, holder::read_only}),
    [](const auto& test) { return std::string(test.param.what); });

// The lock, taken by this test's own handle on the lock file as another
// process would, and by the file system in a thread of its own.
class WindowsLock : public InTempDir {
protected:
    void TearDown() override
    {
        windows_calls = real;
        plan_no_faults();
        fs_close_directory();
        InTempDir::TearDown();
    }
};

// Opens the lock file as another process would, and locks it.
HANDLE hold_lock_file(bool shared)
{
    const HANDLE file = CreateFileW(L".dsp_init_tables.lock", GENERIC_READ | GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    OVERLAPPED at = {};
    if (file != INVALID_HANDLE_VALUE &&
        !LockFileEx(file, (shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK) | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// Who holds the lock, who asks for it, and whether the asker waits.
struct lock_case {
    const char* what;
    bool held_shared;
    bool asked_shared;
    bool waits;
};

class LockTurns : public WindowsLock, public ::testing::WithParamInterface<lock_case> {};

TEST_P(LockTurns, WaitOnlyForAnExcludingHolderAndLeaveNoFile)
{
    const lock_case& c = GetParam();
    fs_error error = 0;
    ASSERT_TRUE(fs_open_directory(nullptr, &error));
    const HANDLE other = hold_lock_file(c.held_shared);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    // Not waiting: busy exactly where the holder's mode excludes the asker's.
    bool busy = false;
    EXPECT_EQ(fs_lock_directory(c.asked_shared, false, &busy, &error), !c.waits);
    EXPECT_EQ(busy, c.waits);
    // Waiting for as long as it takes, once the holder lets go.
    OVERLAPPED at = {};
    UnlockFileEx(other, 0, 1, 0, &at);
    CloseHandle(other);
    EXPECT_TRUE(fs_lock_directory(c.asked_shared, true, &busy, &error));
    EXPECT_FALSE(busy);
    // Held now: another holder is kept out as the mode says.
    const HANDLE third = hold_lock_file(false);
    EXPECT_EQ(third, INVALID_HANDLE_VALUE) << "an exclusive lock taken beside the lock held";
    if (third != INVALID_HANDLE_VALUE)
        CloseHandle(third);
    fs_close_directory();
    EXPECT_EQ(count_entries("."), 0) << "the last holder removes the lock file";
}

INSTANTIATE_TEST_SUITE_P(Windows, LockTurns,
                         ::testing::Values(lock_case{"exclusive_waits_for_exclusive", false, false, true},
                                           lock_case{"shared_waits_for_exclusive", false, true, true},
                                           lock_case{"exclusive_waits_for_shared", true, false, true},
                                           lock_case{"shared_beside_shared", true, true, false}),
                         [](const auto& test) { return std::string(test.param.what); });

// A shared holder that is not the last leaves the lock file to the last.
TEST_F(WindowsLock, ASharedHolderLeavesTheFileToAnother)
{
    fs_error error = 0;
    bool busy = false;
    ASSERT_TRUE(fs_open_directory(nullptr, &error));
    const HANDLE other = hold_lock_file(true);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(fs_lock_directory(true, true, &busy, &error));
    fs_close_directory();
    EXPECT_EQ(GetFileAttributesW(L".dsp_init_tables.lock") != INVALID_FILE_ATTRIBUTES, true);
    OVERLAPPED at = {};
    UnlockFileEx(other, 0, 1, 0, &at);
    CloseHandle(other);
}

// The last holder removes the lock file between this process's opening it
// and its locking: the lock is taken on the file the name names then, and
// never on the removed one.
int locks_tried = 0;
BOOL WINAPI lock_after_the_file_is_removed(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high,
                                           LPOVERLAPPED o)
{
    if (locks_tried++ == 0)
        MoveFileExW(L".dsp_init_tables.lock", L"removed", 0);
    return real.lock_file(file, flags, reserved, low, high, o);
}

TEST_F(WindowsLock, AFileRemovedMeanwhileIsNotTheLock)
{
    fs_error error = 0;
    bool busy = false;
    ASSERT_TRUE(fs_open_directory(nullptr, &error));
    locks_tried = 0;
    windows_calls.lock_file = lock_after_the_file_is_removed;
    ASSERT_TRUE(fs_lock_directory(false, true, &busy, &error));
    windows_calls = real;
    EXPECT_GE(locks_tried, 2);
    const HANDLE other = hold_lock_file(true);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE) << "the file at the name is not locked";
    if (other != INVALID_HANDLE_VALUE)
        CloseHandle(other);
    fs_close_directory();
    EXPECT_TRUE(DeleteFileW(L"removed"));
    EXPECT_EQ(count_entries("."), 0);
}

// A holder killed between renaming the lock file for its removal and
// deleting it leaves it: the next exclusive holder removes it, and only
// names of exactly that form.
TEST_F(WindowsLock, RenamedLockFilesLeftAreRemovedUnderTheExclusiveLock)
{
    const char* const left[] = {".dsp_init_tables.lock.1f", ".dsp_init_tables.lock.0123456789abcdef"};
    const char* const kept[] = {".dsp_init_tables.lock.notes", "dsp_init_tables.lock.1f",
                                ".dsp_init_tables.lock.10123456789abcdef"};
    for (const char* name : left)
        std::ofstream(name) << "left";
    for (const char* name : kept)
        std::ofstream(name) << "kept";
    fs_error error = 0;
    bool busy = false;
    ASSERT_TRUE(fs_open_directory(nullptr, &error));
    ASSERT_TRUE(fs_lock_directory(true, true, &busy, &error));
    EXPECT_TRUE(fs::exists(left[0])) << "removed under a shared lock";
    ASSERT_TRUE(fs_lock_directory(false, true, &busy, &error));
    for (const char* name : left)
        EXPECT_FALSE(fs::exists(name)) << name;
    for (const char* name : kept)
        EXPECT_TRUE(fs::exists(name)) << name;
    fs_close_directory();
    EXPECT_EQ(count_entries("."), 3);
}

using WindowsFiles = InTempDir;

std::string listed;
void list_name(const char* name) { listed += std::string(name) + "\n"; }

// Names beyond any code page (Greek, full-width, CJK, an emoji) are
// listed in UTF-8, and reached by it.
TEST_F(WindowsFiles, NamesBeyondAsciiAreListedAndReachedInUtf8)
{
    const wchar_t wide[] = L"\u03A9mega \uFF54\uFF41\uFF42 \u8868 \U0001F39B";
    const char utf8[] = "\xCE\xA9mega \xEF\xBD\x94\xEF\xBD\x81\xEF\xBD\x82 \xE8\xA1\xA8 \xF0\x9F\x8E\x9B";
    const HANDLE file = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    listed = "\n";
    fs_error error = 0;
    EXPECT_TRUE(fs_each_name(list_name, &error));
    EXPECT_NE(listed.find("\n" + std::string(utf8) + "\n"), std::string::npos) << listed;
    fs_status status;
    ASSERT_TRUE(fs_look(utf8, &status, &error));
    EXPECT_EQ(status.kind, fs_kind::regular);
    EXPECT_TRUE(fs_remove(utf8, &error));
    EXPECT_EQ(count_entries("."), 0);
}

// An interrupt's clean-up, in a thread of its own, removes a temporary
// that the run's thread still has open and writes.
TEST_F(WindowsFiles, ATemporaryStillOpenIsRemovedByTheCleanUp)
{
    bool taken = false;
    fs_error error = 0;
    const fs_file file = fs_create("t.tmp", &taken, &error);
    ASSERT_NE(file, fs_no_file);
    const byte_piece bytes = {"bytes", 5}, more = {"more", 4};
    ASSERT_TRUE(fs_write_pieces(file, &bytes, 1, &error));
    std::async(std::launch::async, [] { fs_remove_now("t.tmp"); }).wait();
    EXPECT_TRUE(fs_write_pieces(file, &more, 1, &error));
    EXPECT_TRUE(fs_close(file, &error));
    EXPECT_EQ(count_entries("."), 0);
}

// A lock the system refuses is reported with its error.
TEST_F(WindowsLock, ALockThatFailsIsReported)
{
    fs_error error = 0;
    bool busy = false;
    ASSERT_TRUE(fs_open_directory(nullptr, &error));
    planned[0] = {"lock_file", "", ERROR_NOT_SUPPORTED};
    use_faulty_calls();
    EXPECT_FALSE(fs_lock_directory(false, true, &busy, &error));
    windows_calls = real;
    EXPECT_EQ(error, ERROR_NOT_SUPPORTED);
}

// An output directory given with a trailing separator is named with it
// alone ahead of a file ("out\c", never "out\/c"), and its files are made
// there: one run whose setting aside of c fails, then one that commits.
struct directory_case {
    const char* what;
    const char* given;
    const char* folder;
    const char* c_shown;
};

void PrintTo(const directory_case& c, std::ostream* os) { *os << c.what; }

// Each test sets the output directory; the system's calls are put back.
class WithOutputDirectory : public InTempDir {
protected:
    void TearDown() override
    {
        windows_calls = real;
        plan_no_faults();
        close_output_directory();
        InTempDir::TearDown();
    }
};

class OutputDirectory : public WithOutputDirectory, public ::testing::WithParamInterface<directory_case> {};

TEST_P(OutputDirectory, NamesItsFilesWithOneSeparator)
{
    const directory_case& c = GetParam();
    fs::create_directories(c.folder);
    for (const char* name : four_names)
        std::ofstream(fs::path(c.folder) / name, std::ios::binary) << "old " << name;
    ASSERT_TRUE(set_output_directory(c.given, false));
    planned[0] = {"move_file", "c.", ERROR_SHARING_VIOLATION};
    use_faulty_calls();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(stage_four());
    windows_calls = real;
    plan_no_faults();
    expect_report(::testing::internal::GetCapturedStderr(),
                  std::string("dsp_init_tables: cannot keep the old ") + c.c_shown + ": <e>\n",
                  ERROR_SHARING_VIOLATION);
    EXPECT_TRUE(stage_four());
    close_output_directory();
    for (const char* name : four_names)
        EXPECT_EQ(read_file(fs::path(c.folder) / name), std::string("new ") + name) << name;
    EXPECT_EQ(count_entries(c.folder), 4);
}

INSTANTIATE_TEST_SUITE_P(Windows, OutputDirectory,
                         ::testing::Values(directory_case{"backslash", "out\\", "out", "out\\c"},
                                           directory_case{"slash", "out/", "out", "out/c"},
                                           directory_case{"two_levels", "sub\\out\\", "sub/out", "sub\\out\\c"}),
                         [](const auto& test) { return std::string(test.param.what); });

// No lock file can be made in the output directory.  Where this user may
// create no file there (access denied, a write-protected disk), a check
// goes on without the lock, as no run of the user writes there either, and
// so does a run, which can change nothing there: over current files it is
// done, as on POSIX.  A run is refused where a lock file is there that it
// may not open (another user's run may hold it), and either is for any
// other reason.
struct lock_file_case {
    const char* what;
    bool check_only;
    DWORD error;
    bool goes_on;
    bool lock_file_there = false;
};

void PrintTo(const lock_file_case& c, std::ostream* os) { *os << c.what; }

// The error the lock file's creation fails with; opening one that is there
// goes ahead.
DWORD lock_file_error = 0;
HANDLE WINAPI create_no_lock_file(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES s,
                                  DWORD disposition, DWORD flags, HANDLE t)
{
    if (disposition != OPEN_EXISTING && base(name) == ".dsp_init_tables.lock") {
        SetLastError(lock_file_error);
        return INVALID_HANDLE_VALUE;
    }
    return real.create_file(name, access, share, s, disposition, flags, t);
}

class LockFileNotMade : public WithOutputDirectory, public ::testing::WithParamInterface<lock_file_case> {};

TEST_P(LockFileNotMade, GoesOnOnlyWhereNothingCanBeWritten)
{
    const lock_file_case& c = GetParam();
    fill_four("new");
    if (c.lock_file_there)
        std::ofstream(".dsp_init_tables.lock") << "";
    // Another user's run may be writing here: without the lock, none of
    // its files is swept, or named as a dead run's.
    std::ofstream(".a.dsp_init_tables-0.tmp") << "another run's";
    const char* const names[] = {"a", "b", "c", "d", nullptr};
    lock_file_error = c.error;
    windows_calls.create_file = create_no_lock_file;
    ::testing::internal::CaptureStderr();
    const bool opened = set_output_directory(nullptr, c.check_only, names);
    const bool current = opened && stage_four();
    windows_calls = real;
    const std::string report = ::testing::internal::GetCapturedStderr();
    close_output_directory();
    EXPECT_EQ(opened, c.goes_on);
    if (c.goes_on) {
        EXPECT_TRUE(current) << "the files found current";
        EXPECT_EQ(report, "");
    } else {
        expect_report(report, "dsp_init_tables: cannot lock the output directory .: <e>\n", c.error);
    }
    EXPECT_EQ(read_file(".a.dsp_init_tables-0.tmp"), "another run's");
    expect_four("nnnn", c.lock_file_there ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, LockFileNotMade,
    ::testing::Values(lock_file_case{"check_where_access_is_denied", true, ERROR_ACCESS_DENIED, true},
                      lock_file_case{"check_on_a_write_protected_disk", true, ERROR_WRITE_PROTECT, true},
                      lock_file_case{"check_on_a_failing_device", true, ERROR_IO_DEVICE, false},
                      lock_file_case{"run_where_access_is_denied", false, ERROR_ACCESS_DENIED, true},
                      lock_file_case{"run_on_a_write_protected_disk", false, ERROR_WRITE_PROTECT, true},
                      lock_file_case{"run_beside_a_lock_file_it_may_not_open", false, ERROR_ACCESS_DENIED, false,
                                     true},
                      lock_file_case{"run_on_a_failing_device", false, ERROR_IO_DEVICE, false}),
    [](const auto& test) { return std::string(test.param.what); });

// A run ended at a call of the table, as a killed one ends: from that call
// on, no call reaches the system (each fails) but closing a handle, which
// the system does for a process that ends.  Counted from 1; 0: never.
long calls_made = 0, end_at = 0;
long last_move = 0; // the number of the call that moved the last temporary to its name

// Counts a call; whether the run has ended before it.
bool ended()
{
    if (end_at == 0 || ++calls_made < end_at)
        return false;
    SetLastError(ERROR_PROCESS_ABORTED);
    return true;
}
HANDLE WINAPI ending_create_file(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES s,
                                 DWORD disposition, DWORD flags, HANDLE t)
{
    return ended() ? INVALID_HANDLE_VALUE : real.create_file(name, access, share, s, disposition, flags, t);
}
BOOL WINAPI ending_write_file(HANDLE f, LPCVOID bytes, DWORD n, LPDWORD written, LPOVERLAPPED o)
{
    return ended() ? FALSE : real.write_file(f, bytes, n, written, o);
}
BOOL WINAPI ending_read_file(HANDLE f, LPVOID bytes, DWORD n, LPDWORD got, LPOVERLAPPED o)
{
    return ended() ? FALSE : real.read_file(f, bytes, n, got, o);
}
BOOL WINAPI ending_close_handle(HANDLE h)
{
    ended();
    return real.close_handle(h);
}
BOOL WINAPI ending_get_file_information(HANDLE f, LPBY_HANDLE_FILE_INFORMATION info)
{
    return ended() ? FALSE : real.get_file_information(f, info);
}
DWORD WINAPI ending_get_file_type(HANDLE f) { return ended() ? FILE_TYPE_UNKNOWN : real.get_file_type(f); }
BOOL WINAPI ending_move_file(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    if (ended())
        return FALSE;
    if (is_temporary(from) && base(to)[0] != '.')
        last_move = calls_made;
    return real.move_file(from, to, flags);
}
BOOL WINAPI ending_delete_file(LPCWSTR name) { return ended() ? FALSE : real.delete_file(name); }
HANDLE WINAPI ending_find_first_file(LPCWSTR pattern, LPWIN32_FIND_DATAW found)
{
    return ended() ? INVALID_HANDLE_VALUE : real.find_first_file(pattern, found);
}
BOOL WINAPI ending_find_next_file(HANDLE search, LPWIN32_FIND_DATAW found)
{
    return ended() ? FALSE : real.find_next_file(search, found);
}
BOOL WINAPI ending_find_close(HANDLE search)
{
    ended();
    return real.find_close(search);
}
DWORD WINAPI ending_get_full_path_name(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR* file_part)
{
    return ended() ? 0 : real.get_full_path_name(name, size, buffer, file_part);
}
BOOL WINAPI ending_lock_file(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED o)
{
    return ended() ? FALSE : real.lock_file(file, flags, reserved, low, high, o);
}
BOOL WINAPI ending_unlock_file(HANDLE file, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED o)
{
    return ended() ? FALSE : real.unlock_file(file, reserved, low, high, o);
}
BOOL WINAPI ending_flush_file_buffers(HANDLE file) { return ended() ? FALSE : real.flush_file_buffers(file); }
HANDLE WINAPI ending_reopen_file(HANDLE file, DWORD access, DWORD share, DWORD flags)
{
    return ended() ? INVALID_HANDLE_VALUE : real.reopen_file(file, access, share, flags);
}
constexpr windows_system_calls ending_calls = {.create_file = ending_create_file,
                                               .write_file = ending_write_file,
                                               .read_file = ending_read_file,
                                               .close_handle = ending_close_handle,
                                               .get_file_information = ending_get_file_information,
                                               .get_file_type = ending_get_file_type,
                                               .move_file = ending_move_file,
                                               .delete_file = ending_delete_file,
                                               .find_first_file = ending_find_first_file,
                                               .find_next_file = ending_find_next_file,
                                               .find_close = ending_find_close,
                                               .get_full_path_name = ending_get_full_path_name,
                                               .lock_file = ending_lock_file,
                                               .unlock_file = ending_unlock_file,
                                               .flush_file_buffers = ending_flush_file_buffers,
                                               .reopen_file = ending_reopen_file,
                                               .tick_count = [] WINAPI { return real.tick_count(); },
                                               .sleep = [](DWORD ms) WINAPI { real.sleep(ms); }};

// Every slot counted but the clock and the pause, which touch no file: a
// slot added to the table must be added above.
static_assert(sizeof(windows_system_calls) == 18 * sizeof(void*));

using EndedRun = WithOutputDirectory;

// The old files of a, b, c, d are renamed aside, as always on Windows; a run
// is ended at each call from its last move on (before it, after it, and at
// each removal of a backup in the clean-up of the commit).  The user then
// deletes b and d where they hold their new files, and a run that writes a
// and c only follows: each file deleted stays deleted, and d, if the run
// had not yet moved its file there, gets its old file back.
TEST_F(EndedRun, AFileDeletedAfterTheCommitStaysDeleted)
{
    const char* const names[] = {"a", "b", "c", "d", nullptr};
    long whole = 0;
    for (long n = 0; n == 0 || n <= whole; ++n) {
        const std::string at = "ended before call " + std::to_string(n) + ": ";
        fill_four("old");
        ASSERT_TRUE(set_output_directory(nullptr, false, names));
        windows_calls = ending_calls;
        calls_made = 0;
        end_at = n == 0 ? LONG_MAX : n;
        ::testing::internal::CaptureStderr();
        const bool committed = stage_four();
        windows_calls = real;
        ::testing::internal::GetCapturedStderr();
        close_output_directory();
        if (n == 0) {
            ASSERT_TRUE(committed);
            ASSERT_GT(last_move, 0);
            whole = calls_made;
            std::printf("ended at calls %ld to %ld\n", last_move, whole);
            n = last_move - 1;
            continue;
        }
        std::string after[2]; // what b and d must hold: "" nothing
        for (int k : {1, 3}) {
            const char* name = four_names[k];
            const std::string now = read_file(name);
            if (now == std::string("new ") + name)
                fs::remove(name); // and it stays removed
            else
                after[k / 2] = fs::exists(name) ? now : std::string("old ") + name;
        }
        ASSERT_TRUE(set_output_directory(nullptr, false, names)) << at;
        bool ok = true;
        for (const char* name : {"a", "c"}) {
            const int output = begin_output(name);
            const std::string text = std::string("new ") + name;
            ok = write_output(output, text.data(), text.size()) && end_output(output) && ok;
        }
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(ok && commit_outputs()) << at;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << at;
        close_output_directory();
        EXPECT_EQ(read_file("a"), "new a") << at;
        EXPECT_EQ(read_file("c"), "new c") << at;
        EXPECT_EQ(read_file("b"), after[0]) << at;
        EXPECT_EQ(read_file("d"), after[1]) << at;
        EXPECT_EQ(count_entries("."), 2 + !after[0].empty() + !after[1].empty()) << at << "debris left";
        if (HasFailure())
            return;
    }
}

// Last-write time of the file at name, in 100 ns units.
long long written_at(const wchar_t* name)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(name, GetFileExInfoStandard, &data))
        return -1;
    return static_cast<long long>(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
}

// Over a set of which b and d are current, another program changes b in
// place between its comparison and the commit: cut short, or its bytes
// rewritten at the same size (again until its last-write time moves).  The
// commit fails naming it and changes nothing.
TEST_F(WithOutputDirectory, ACurrentFileChangedInPlaceFailsTheRun)
{
    for (const bool same_size : {false, true}) {
        fill_four("old");
        std::ofstream("b", std::ios::binary) << "new b";
        std::ofstream("d", std::ios::binary) << "new d";
        ASSERT_TRUE(set_output_directory(nullptr, false));
        bool ended_well = true;
        for (const char* name : four_names) {
            const int output = begin_output(name);
            const std::string text = std::string("new ") + name;
            ended_well = write_output(output, text.data(), text.size()) && end_output(output) && ended_well;
        }
        ASSERT_TRUE(ended_well);
        const long long compared = written_at(L"b");
        if (same_size) {
            do {
                std::fstream b("b", std::ios::in | std::ios::out | std::ios::binary);
                b << "NEW B";
            } while (written_at(L"b") == compared);
        } else {
            fs::resize_file("b", 0);
        }
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(commit_outputs()) << same_size;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "dsp_init_tables: cannot commit b: another program changed it during the run\n")
            << same_size;
        close_output_directory();
        EXPECT_EQ(read_file("a"), "old a");
        EXPECT_EQ(read_file("b"), same_size ? "NEW B" : "");
        EXPECT_EQ(read_file("c"), "old c");
        EXPECT_EQ(read_file("d"), "new d");
        EXPECT_EQ(count_entries("."), 4);
    }
}

// A check whose listing of the folder fails says so in one line, as it
// cannot name what a killed run left there; whether the files are current
// decides its result alone.  A folder with no name at all (a drive's root)
// is listed.
DWORD listing_error = 0;
HANDLE WINAPI listing_fails(LPCWSTR, LPWIN32_FIND_DATAW)
{
    SetLastError(listing_error);
    return INVALID_HANDLE_VALUE;
}

TEST_F(WithOutputDirectory, ACheckThatCannotListSaysSo)
{
    const char* const names[] = {"a", "b", "c", "d", nullptr};
    fill_four("new");
    for (const DWORD error : {DWORD{ERROR_ACCESS_DENIED}, DWORD{ERROR_FILE_NOT_FOUND}}) {
        listing_error = error;
        windows_calls.find_first_file = listing_fails;
        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(set_output_directory(nullptr, true, names));
        windows_calls = real;
        EXPECT_TRUE(stage_four());
        close_output_directory();
        expect_report(::testing::internal::GetCapturedStderr(),
                      error == ERROR_FILE_NOT_FOUND ? ""
                                                    : "dsp_init_tables: cannot list the output directory .: <e>; "
                                                      "files a killed run left there, if any, cannot be seen\n",
                      error);
    }
    expect_four("nnnn", 0);
}

// The texts of the errors the file system reports, each the system's own
// without its period and line end; an error the system has no text for is
// given by its number.
TEST(WindowsErrorText, IsTheSystemsClauseOrTheNumber)
{
    const DWORD errors[] = {ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_DIRECTORY,
                            ERROR_FILENAME_EXCED_RANGE, ERROR_NO_UNICODE_TRANSLATION, ERROR_LOCK_VIOLATION,
                            ERROR_DISK_FULL, ERROR_SHARING_VIOLATION};
    for (const DWORD error : errors) {
        char text[192];
        SCOPED_TRACE(error);
        expect_reason(fs_error_text(static_cast<fs_error>(error), text, sizeof text), error);
    }
    char text[192];
    EXPECT_STREQ(fs_error_text(0x2000FFFF, text, sizeof text), "system error 536936447");
}

// --sync on Windows: the flushes and moves a run makes, as "flush <name>"
// and "move <from> <to>" (" through" where written through); and a flush
// that fails.
std::vector<std::string> recorded;

BOOL WINAPI recording_flush(HANDLE file)
{
    const std::string name = name_of(file);
    recorded.push_back("flush " + name);
    return hit("flush_file_buffers", name) ? FALSE : real.flush_file_buffers(file);
}
BOOL WINAPI recording_move(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    recorded.push_back("move " + base(from) + " " + base(to) + (flags & MOVEFILE_WRITE_THROUGH ? " through" : ""));
    return real.move_file(from, to, flags);
}

long find_in(const std::vector<std::string>& record, const std::string& what)
{
    for (std::size_t k = 0; k < record.size(); ++k)
        if (record[k] == what)
            return static_cast<long>(k);
    return -1;
}

// Puts before ('o' stale, 'n' current, per name) at a, b, c, d.
void fill_mixed(const char* before)
{
    for (int k = 0; k < 4; ++k)
        std::ofstream(four_names[k], std::ios::binary) << (before[k] == 'n' ? "new " : "old ") << four_names[k];
}

using WindowsSyncing = WithOutputDirectory;

// With --sync, each file is flushed before the move that puts it at its
// name (a file left as it is, opened for reading, flushed all the same)
// and every move is written through; without it, neither.
TEST_F(WindowsSyncing, EveryFileBeforeItsMoveAndEveryMoveWrittenThrough)
{
    for (const bool sync : {true, false}) {
        fill_mixed("onno");
        ASSERT_TRUE(set_output_directory(nullptr, false, nullptr, wait_forever, false, sync));
        recorded.clear();
        use_faulty_calls(recording_move);
        windows_calls.flush_file_buffers = recording_flush;
        const bool committed = stage_four();
        windows_calls = real;
        close_output_directory();
        EXPECT_TRUE(committed) << sync;
        expect_four("nnnn", 0);
        int flushes = 0, moves = 0, through = 0;
        for (const std::string& e : recorded) {
            flushes += e.starts_with("flush ");
            moves += e.starts_with("move ");
            through += e.ends_with(" through");
        }
        EXPECT_EQ(through, sync ? moves : 0) << sync;
        if (!sync) {
            EXPECT_EQ(flushes, 0);
            continue;
        }
        for (const char* name : {"b", "c"}) {
            EXPECT_GE(find_in(recorded, std::string("flush ") + name), 0) << name;
        }
        for (const char* name : {"a", "d"}) {
            const std::string temp = std::string(".") + name + ".dsp_init_tables-0.tmp";
            const long flushed = find_in(recorded, "flush " + temp);
            EXPECT_GE(flushed, 0) << name;
            EXPECT_GT(find_in(recorded, "move " + temp + " " + name + " through"), flushed) << name;
        }
    }
}

// A flush that fails fails the run, naming the file, before any move.
TEST_F(WindowsSyncing, AFlushThatFailsChangesNothing)
{
    const struct {
        const char* before;
        fault flush;
        const char* report;
    } cases[] = {
        {"oooo", {"flush_file_buffers", "c.", ERROR_DISK_FULL}, "dsp_init_tables: cannot sync c: <e>\n"},
        {"nnnn", {"flush_file_buffers", "b", ERROR_DISK_FULL}, "dsp_init_tables: cannot sync b: <e>\n"},
    };
    for (const auto& c : cases) {
        fill_mixed(c.before);
        ASSERT_TRUE(set_output_directory(nullptr, false, nullptr, wait_forever, false, true));
        planned[0] = c.flush;
        use_faulty_calls();
        windows_calls.flush_file_buffers = recording_flush;
        ::testing::internal::CaptureStderr();
        const bool committed = stage_four();
        windows_calls = real;
        plan_no_faults();
        const std::string report = ::testing::internal::GetCapturedStderr();
        close_output_directory();
        expect_report(report, c.report, ERROR_DISK_FULL);
        EXPECT_FALSE(committed) << c.before;
        expect_four(c.before, 0);
    }
}

} // namespace
