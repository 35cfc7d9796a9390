// SPDX-License-Identifier: MIT
// The Windows file system's calls made to fail, or to race with another
// run, through the table of calls, and the real refusals of Windows (a file
// another program holds open, a read-only file): each name stays all old or
// all new, no backup is left, and no attribute of the user's file changes.
#include <cstring>
#include <cwchar>
#include <string>

#include <windows.h>

#include "four_outputs.h"
#include "output/windows/system_calls.h"

namespace {

// A fault: the call (a slot's name), the names it hits (see names_match,
// on the last path component), and the error.
struct fault {
    const char* call;
    const char* names;
    DWORD error;
};

fault planned[2];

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

bool hit(const char* call, const std::string& name)
{
    for (const fault& f : planned)
        if (f.call && std::strcmp(f.call, call) == 0 && names_match(name, f.names)) {
            SetLastError(f.error);
            return true;
        }
    return false;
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
BOOL WINAPI faulty_close_handle(HANDLE h)
{
    if (hit("close_handle", name_of(h))) {
        real.close_handle(h);
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    return real.close_handle(h);
}
BOOL WINAPI faulty_move_file(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    return hit("move_file", base(to)) ? FALSE : real.move_file(from, to, flags);
}
BOOL WINAPI faulty_delete_file(LPCWSTR name)
{
    return hit("delete_file", base(name)) ? FALSE : real.delete_file(name);
}
BOOL WINAPI faulty_create_hard_link(LPCWSTR new_name, LPCWSTR existing, LPSECURITY_ATTRIBUTES s)
{
    return hit("create_hard_link", base(existing)) ? FALSE : real.create_hard_link(new_name, existing, s);
}

// The move to "c" fails, and so does putting b's old file back.
BOOL WINAPI move_fails_for_c_and_for_the_put_back_of_b(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    const bool put_back = base(from).find(".old") != std::string::npos;
    if (base(to) == "c" || (base(to) == "b" && put_back)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return real.move_file(from, to, flags);
}

// Another run completes while this one moves: its files replace a to d,
// then the move to "c" fails.
BOOL WINAPI move_while_another_run_completes(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    if (base(to) == "c") {
        for (const char* name : four_names) {
            std::ofstream("other", std::ios::binary) << "other " << name;
            fs::rename("other", name);
        }
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return real.move_file(from, to, flags);
}

// What Windows itself does to c before the run.
enum class refusal { none, held_open, read_only };

struct fault_case {
    const char* what;
    fault faults[2];
    bool old_files;
    bool committed;
    const char* report; // "<pid>" for this process's id, "<e>" for the error's text
    DWORD error;        // whose text stands for "<e>"
    const char* after;
    int others = 0;
    BOOL(WINAPI* move_file)(LPCWSTR, LPCWSTR, DWORD) = nullptr;
    refusal windows = refusal::none;
};

void PrintTo(const fault_case& c, std::ostream* os) { *os << c.what; }

std::string text_of(DWORD error)
{
    char text[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                             0, text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.' || text[n - 1] == ' '))
        --n;
    return std::string(text, n);
}

class WindowsCallFault : public InTempDir, public ::testing::WithParamInterface<fault_case> {
protected:
    void TearDown() override
    {
        windows_calls = real;
        planned[0] = planned[1] = {};
        close_output_directory();
        SetFileAttributesW(L"c", FILE_ATTRIBUTE_NORMAL);
        InTempDir::TearDown();
    }
};

TEST_P(WindowsCallFault, IsReportedAndLeavesEachNameOldOrNew)
{
    const fault_case& c = GetParam();
    if (c.old_files)
        fill_four("old");
    ASSERT_TRUE(set_output_directory(nullptr, false));
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.windows == refusal::held_open)
        held = CreateFileW(L"c", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (c.windows == refusal::read_only) {
        ASSERT_TRUE(SetFileAttributesW(L"c", FILE_ATTRIBUTE_READONLY));
    }
    planned[0] = c.faults[0];
    planned[1] = c.faults[1];
    windows_calls.create_file = faulty_create_file;
    windows_calls.write_file = faulty_write_file;
    windows_calls.close_handle = faulty_close_handle;
    windows_calls.move_file = c.move_file ? c.move_file : faulty_move_file;
    windows_calls.delete_file = faulty_delete_file;
    windows_calls.create_hard_link = faulty_create_hard_link;
    ::testing::internal::CaptureStderr();
    const bool committed = stage_four();
    windows_calls = real;
    const std::string report = ::testing::internal::GetCapturedStderr();
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    std::string wanted = with_pid(c.report, static_cast<long>(GetCurrentProcessId()));
    for (std::size_t at; (at = wanted.find("<e>")) != std::string::npos;)
        wanted.replace(at, 3, text_of(c.error));
    EXPECT_EQ(report, wanted);
    EXPECT_EQ(committed, c.committed);
    if (c.windows == refusal::read_only) {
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
        fault_case{"status_query_fails_before_a_failing_move",
                   {{"create_file", "c", ERROR_IO_DEVICE}, {"move_file", "d", ERROR_ACCESS_DENIED}}, true,
                   false, "dsp_init_tables: cannot look at c: <e>\n", ERROR_IO_DEVICE, "oooo"},
        // the moved names get their old files back, and no backup stays
        fault_case{"move_fails", {{"move_file", "c", ERROR_ACCESS_DENIED}}, true, false,
                   "dsp_init_tables: cannot replace c: <e>\n", ERROR_ACCESS_DENIED, "oooo"},
        fault_case{"copies_then_a_failing_move",
                   {{"create_hard_link", "", ERROR_NOT_SUPPORTED}, {"move_file", "d", ERROR_ACCESS_DENIED}},
                   true, false, "dsp_init_tables: cannot replace d: <e>\n", ERROR_ACCESS_DENIED, "oooo"},
        fault_case{"put_back_fails", {}, true, false,
                   "dsp_init_tables: cannot replace c: <e>\n"
                   "dsp_init_tables: cannot restore b: <e>; its old content is in b.<pid>-0.old\n",
                   ERROR_ACCESS_DENIED, "onoo", 1, move_fails_for_c_and_for_the_put_back_of_b},
        fault_case{"another_run_completes_during_the_roll_back", {}, true, false,
                   "dsp_init_tables: cannot replace c: <e>\n"
                   "dsp_init_tables: cannot restore b: another program has replaced it since; "
                   "left as it is\n"
                   "dsp_init_tables: cannot restore a: another program has replaced it since; "
                   "left as it is\n",
                   ERROR_ACCESS_DENIED, "xxxx", 0, move_while_another_run_completes},
        fault_case{"backup_removal_fails", {{"delete_file", "b.", ERROR_SHARING_VIOLATION}}, true, true,
                   "dsp_init_tables: cannot remove b.<pid>-0.old: <e>\n", ERROR_SHARING_VIOLATION, "nnnn",
                   1},
        // Windows replaces neither: refused before any backup is made
        fault_case{"file_held_open_by_another_program", {}, true, false,
                   "dsp_init_tables: cannot replace c: <e>\n", ERROR_SHARING_VIOLATION, "oooo", 0, nullptr,
                   refusal::held_open},
        fault_case{"read_only_file", {}, true, false, "dsp_init_tables: cannot replace c: <e>\n",
                   ERROR_ACCESS_DENIED, "oooo", 0, nullptr, refusal::read_only}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
