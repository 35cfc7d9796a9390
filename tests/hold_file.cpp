// SPDX-License-Identifier: MIT
// Another program that holds a file for the Windows checks:
//   hold_file FILE r|rw|rwd RELEASE   holds FILE open for reading, sharing
//       read, read and write, or read, write and delete access;
//   hold_file DIR lock RELEASE        holds DIR's output lock exclusively,
//       through the program's own file system;
//   hold_file FILE interrupts RELEASE holds interrupts (interrupts.h), with
//       a clean-up that writes into FILE whether it ran before or after the
//       release, then sleeps 20 seconds, to be ended by the interrupt.
// Prints "held" once it holds, then waits until the file RELEASE exists, 20
// seconds at most, and lets go.
#include <cstdio>
#include <cstring>
#include <cwchar>

#include <windows.h>

#include "output/file_system.h"
#include "output/interrupts.h"

namespace {

const wchar_t* clean_up_note = nullptr;
volatile LONG released = 0;

void note_clean_up()
{
    const HANDLE note = CreateFileW(clean_up_note, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    const char* text = released ? "after release" : "before release";
    DWORD written = 0;
    WriteFile(note, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
    CloseHandle(note);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4) {
        std::fputs("usage: hold_file FILE r|rw|rwd|lock RELEASE\n", stderr);
        return 2;
    }
    const wchar_t* mode = argv[2];
    HANDLE held = INVALID_HANDLE_VALUE;
    if (std::wcscmp(mode, L"lock") == 0) {
        char dir[MAX_PATH * 3];
        fs_error error = 0;
        bool busy = false;
        if (WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, dir, sizeof dir, nullptr, nullptr) == 0 ||
            !fs_open_directory(dir, &error) || !fs_lock_directory(false, true, &busy, &error)) {
            std::fprintf(stderr, "hold_file: cannot lock: error %ld\n", error);
            return 1;
        }
    } else if (std::wcscmp(mode, L"interrupts") == 0) {
        clean_up_note = argv[1];
        install_interrupt_handling(note_clean_up);
        hold_interrupts();
    } else {
        const DWORD share = std::wcscmp(mode, L"r") == 0    ? FILE_SHARE_READ
                            : std::wcscmp(mode, L"rw") == 0 ? FILE_SHARE_READ | FILE_SHARE_WRITE
                                                            : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        held = CreateFileW(argv[1], GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
        if (held == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "hold_file: cannot open: error %lu\n", GetLastError());
            return 1;
        }
    }
    std::puts("held");
    std::fflush(stdout);
    for (int k = 0; k < 2000 && GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES; ++k)
        Sleep(10);
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
    fs_close_directory();
    if (clean_up_note != nullptr) {
        released = 1;
        release_interrupts();
        Sleep(20000);
    }
    return 0;
}
