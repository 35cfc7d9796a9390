// SPDX-License-Identifier: MIT
// A run on Windows ended at each of its calls to the system in turn, as a
// kill (TerminateProcess) or a crash would end it: in a child process, this
// program started again, whose table of calls counts every call and ends
// the process at the chosen one, before it is made; the system then closes
// its handles and lets go of its lock, as it does for a killed process.
// The calls are counted by a whole run first, in this process, so every
// index is covered, whatever calls a later change adds.  After each end:
//   - every output name holds its old file (or nothing, where it held
//     nothing) or its new one, or, renamed aside, nothing while its backup
//     holds the old file;
//   - --check names exactly each name that does not hold its new file and
//     each file the run left, and exits 1 if there is any;
//   - the next run leaves exactly the new set, and nothing else (no lock
//     file either).
// The check and the next run run in this process.  Over a stale folder and
// a half-current one with the header: on Windows every old file is renamed
// aside, never linked.  Without the dumps, whose megabytes would make
// minutes of it under wine and whose calls are those of any other file.
#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>

#include "ended_run.h"
#include "output/output_names.h"
#include "output/windows/system_calls.h"
#include "program.h"
#include "temp_dir.h"

namespace {

const windows_system_calls real = windows_system_calls_default();

long calls = 0;  // made so far by this process's run
long end_at = 0; // the call before which the process ends (0: none)

// The exit status of a child ended at the call chosen.
constexpr UINT ended_status = 99;

// The environment variable that makes this program such a child, and the
// call it ends at.
constexpr char child_variable[] = "DSP_INIT_TABLES_END_AT_CALL";

// Counts a call; ends the process before the call end_at, as a kill would.
void count_call()
{
    if (++calls == end_at)
        TerminateProcess(GetCurrentProcess(), ended_status);
}

windows_system_calls counting_calls()
{
    // Every slot counted but the clock and the pause of a wait, which touch
    // no file: a slot added to the table must be added here.
    static_assert(sizeof(windows_system_calls) == 18 * sizeof(void*));
    windows_system_calls c = real;
    c.create_file = [](LPCWSTR n, DWORD a, DWORD s, LPSECURITY_ATTRIBUTES sa, DWORD d, DWORD f, HANDLE t) WINAPI {
        return count_call(), real.create_file(n, a, s, sa, d, f, t);
    };
    c.write_file = [](HANDLE f, LPCVOID b, DWORD n, LPDWORD w, LPOVERLAPPED o) WINAPI {
        return count_call(), real.write_file(f, b, n, w, o);
    };
    c.read_file = [](HANDLE f, LPVOID b, DWORD n, LPDWORD g, LPOVERLAPPED o) WINAPI {
        return count_call(), real.read_file(f, b, n, g, o);
    };
    c.close_handle = [](HANDLE h) WINAPI { return count_call(), real.close_handle(h); };
    c.get_file_information = [](HANDLE h, LPBY_HANDLE_FILE_INFORMATION i) WINAPI {
        return count_call(), real.get_file_information(h, i);
    };
    c.get_file_type = [](HANDLE h) WINAPI { return count_call(), real.get_file_type(h); };
    c.move_file = [](LPCWSTR a, LPCWSTR b, DWORD f) WINAPI { return count_call(), real.move_file(a, b, f); };
    c.delete_file = [](LPCWSTR n) WINAPI { return count_call(), real.delete_file(n); };
    c.find_first_file = [](LPCWSTR p, LPWIN32_FIND_DATAW d) WINAPI {
        return count_call(), real.find_first_file(p, d);
    };
    c.find_next_file = [](HANDLE s, LPWIN32_FIND_DATAW d) WINAPI { return count_call(), real.find_next_file(s, d); };
    c.find_close = [](HANDLE s) WINAPI { return count_call(), real.find_close(s); };
    c.get_full_path_name = [](LPCWSTR n, DWORD size, LPWSTR b, LPWSTR* p) WINAPI {
        return count_call(), real.get_full_path_name(n, size, b, p);
    };
    c.lock_file = [](HANDLE f, DWORD fl, DWORD r, DWORD lo, DWORD hi, LPOVERLAPPED o) WINAPI {
        return count_call(), real.lock_file(f, fl, r, lo, hi, o);
    };
    c.unlock_file = [](HANDLE f, DWORD r, DWORD lo, DWORD hi, LPOVERLAPPED o) WINAPI {
        return count_call(), real.unlock_file(f, r, lo, hi, o);
    };
    c.flush_file_buffers = [](HANDLE f) WINAPI { return count_call(), real.flush_file_buffers(f); };
    c.reopen_file = [](HANDLE f, DWORD a, DWORD s, DWORD fl) WINAPI { return count_call(), real.reopen_file(f, a, s, fl); };
    return c;
}

struct outcome {
    int status;
    long calls;
    std::string said; // its stderr
};

// Runs the program in folder d with args, in this process.
outcome run_here(const fs::path& d, std::vector<std::string> args)
{
    const fs::path back = fs::current_path();
    fs::current_path(d);
    std::vector<char*> argv = {const_cast<char*>("dsp_init_tables")};
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    optind = 0; // getopt_long reads a new command line
    windows_calls = counting_calls();
    calls = end_at = 0;
    ::testing::internal::CaptureStderr();
    const int status = program_main(static_cast<int>(argv.size()) - 1, argv.data());
    windows_calls = real;
    const outcome o = {status, calls, ::testing::internal::GetCapturedStderr()};
    fs::current_path(back);
    return o;
}

// Starts the program in folder d with args in a child process, to end
// before call end; gives its process, or null.
HANDLE start_ended(const fs::path& d, const std::vector<std::string>& args, long end)
{
    wchar_t exe[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH * 4);
    if (n == 0 || n >= MAX_PATH * 4)
        return nullptr;
    std::wstring command = L"\"" + std::wstring(exe) + L"\"";
    for (const std::string& a : args)
        command += L" " + std::wstring(a.begin(), a.end());
    SetEnvironmentVariableA(child_variable, std::to_string(end).c_str());
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION child = {};
    // A system under load may refuse a new process now and then (seen under
    // wine); that is the test's fault, not the run's: it asks again, twice.
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt)
        started = CreateProcessW(exe, command.data(), nullptr, nullptr, FALSE, 0, nullptr, d.wstring().c_str(),
                                 &start, &child);
    SetEnvironmentVariableA(child_variable, nullptr);
    if (!started) {
        std::fprintf(stderr, "cannot start the program: error %lu\n", GetLastError());
        return nullptr;
    }
    CloseHandle(child.hThread);
    return child.hProcess;
}

// The exit status of a child started so, once it has ended.
DWORD status_of(HANDLE child)
{
    DWORD status = 1000;
    if (child == nullptr)
        return status;
    WaitForSingleObject(child, INFINITE);
    GetExitCodeProcess(child, &status);
    CloseHandle(child);
    return status;
}

bool is_lock_file(const std::string& name) { return name.starts_with(".dsp_init_tables.lock"); }

enum class before { stale, half_current };

struct sweep_case {
    const char* what;
    before folder;
    bool header;
    bool dumps;
    bool sync; // --sync: the flushes, and the moves written through
};

void PrintTo(const sweep_case& c, std::ostream* os) { *os << c.what; }

class WindowsCrashSweep : public InTempDir, public ::testing::WithParamInterface<sweep_case> {
protected:
    // Each name a run writes, with what it holds before and afterwards.
    std::vector<std::string> names, wanted, old;
    std::vector<std::string> args;

    void SetUp() override
    {
        InTempDir::SetUp();
        const sweep_case& c = GetParam();
        if (c.header)
            args.push_back("--header");
        if (!c.dumps)
            args.push_back("--no-dumps");
        if (c.sync)
            args.push_back("--sync");
        fs::create_directory(dir / "want");
        const outcome made = run_here(dir / "want", args);
        ASSERT_EQ(made.status, 0) << made.said;
        for (const char* name : output_names) {
            if (name == nullptr || !fs::exists(dir / "want" / name))
                continue;
            names.push_back(name);
            wanted.push_back(read_file(dir / "want" / name));
            const bool current = c.folder == before::half_current && names.size() <= 4;
            old.push_back(current ? wanted.back() : "old " + names.back());
        }
    }

    void fill(const fs::path& d)
    {
        fs::remove_all(d);
        fs::create_directory(d);
        for (std::size_t k = 0; k < names.size(); ++k)
            std::ofstream(d / names[k], std::ios::binary) << old[k];
    }

    // Checks folder d, where a run ended before call n of total: old or
    // new, what --check says, and what the next run leaves.
    void expect_mended(const fs::path& d, long n, long total)
    {
        const std::string at = "ended before call " + std::to_string(n) + " of " + std::to_string(total) + ": ";
        // Old or new, name by name; and what --check must name.
        const std::set<std::string> findings = expect_old_or_new(d, names, wanted, old, at, is_lock_file);
        std::vector<std::string> check_args = args;
        check_args.push_back("--check");
        const outcome checked = run_here(d, check_args);
        const std::set<std::string> said = lines_of(checked.said);
        EXPECT_EQ(said, findings) << at;
        EXPECT_EQ(checked.status, findings.empty() ? 0 : 1) << at;
        // The next run mends it all.
        const outcome next = run_here(d, args);
        EXPECT_EQ(next.status, 0) << at << next.said;
        EXPECT_EQ(next.said, "") << at;
        for (std::size_t k = 0; k < names.size(); ++k)
            EXPECT_TRUE(file_holds(d / names[k], wanted[k])) << at << names[k] << " is not its new file";
        EXPECT_EQ(count_entries(d), static_cast<int>(names.size())) << at << "debris left";
    }
};

TEST_P(WindowsCrashSweep, EveryCallLeavesOldOrNewAndTheNextRunMends)
{
    const fs::path counted = dir / "counted";
    fill(counted);
    const outcome whole = run_here(counted, args);
    ASSERT_EQ(whole.status, 0) << whole.said;
    const long total = whole.calls;
    ASSERT_GT(total, 10);
    std::printf("%s: %ld calls, each ended at in turn\n", GetParam().what, total);
    // The children of a batch run at once, each in a folder of its own:
    // most of a child's time is the system's starting it.
    constexpr long batch = 4;
    for (long first = 1; first <= total; first += batch) {
        const long last = first + batch - 1 < total ? first + batch - 1 : total;
        HANDLE children[batch] = {};
        for (long n = first; n <= last; ++n) {
            fill(dir / ("w" + std::to_string(n - first)));
            children[n - first] = start_ended(dir / ("w" + std::to_string(n - first)), args, n);
        }
        DWORD statuses[batch] = {};
        for (long n = first; n <= last; ++n)
            statuses[n - first] = status_of(children[n - first]);
        for (long n = first; n <= last; ++n) {
            ASSERT_EQ(statuses[n - first], ended_status) << "ended before call " << n << ": not ended there";
            expect_mended(dir / ("w" + std::to_string(n - first)), n, total);
            if (HasFailure())
                return; // one call's account is enough
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowsCrashSweep,
                         ::testing::Values(sweep_case{"stale_without_dumps", before::stale, false, false, false},
                                           sweep_case{"half_current_with_header_without_dumps_synced",
                                                      before::half_current, true, false, true}),
                         [](const auto& test) { return std::string(test.param.what); });

} // namespace

// The tests; or, in a child process that the sweep starts, a run ended at
// the call the environment names.
int main(int argc, char** argv)
{
    if (const char* end = std::getenv(child_variable)) {
        windows_calls = counting_calls();
        end_at = std::atol(end);
        const int status = program_main(argc, argv);
        windows_calls = real;
        return status;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
