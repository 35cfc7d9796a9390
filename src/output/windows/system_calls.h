// SPDX-License-Identifier: MIT
// The system calls the Windows file system makes, as a table: the program
// uses the system's own; a test puts its function in a slot to make that
// call fail and puts the system's back after.
#ifndef DSP_INIT_TABLES_WINDOWS_SYSTEM_CALLS_H
#define DSP_INIT_TABLES_WINDOWS_SYSTEM_CALLS_H

#include <windows.h>

struct windows_system_calls {
    HANDLE(WINAPI* create_file)(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE template_file);
    BOOL(WINAPI* write_file)(HANDLE file, LPCVOID bytes, DWORD n, LPDWORD written, LPOVERLAPPED overlapped);
    BOOL(WINAPI* read_file)(HANDLE file, LPVOID bytes, DWORD n, LPDWORD got, LPOVERLAPPED overlapped);
    BOOL(WINAPI* close_handle)(HANDLE handle);
    BOOL(WINAPI* get_file_information)(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);
    DWORD(WINAPI* get_file_type)(HANDLE file);
    BOOL(WINAPI* move_file)(LPCWSTR from, LPCWSTR to, DWORD flags);
    BOOL(WINAPI* delete_file)(LPCWSTR name);
    HANDLE(WINAPI* find_first_file)(LPCWSTR pattern, LPWIN32_FIND_DATAW found);
    BOOL(WINAPI* find_next_file)(HANDLE search, LPWIN32_FIND_DATAW found);
    BOOL(WINAPI* find_close)(HANDLE search);
    DWORD(WINAPI* get_full_path_name)(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR* file_part);
    BOOL(WINAPI* lock_file)(HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high,
                            LPOVERLAPPED overlapped);
    BOOL(WINAPI* unlock_file)(HANDLE file, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED overlapped);
    BOOL(WINAPI* flush_file_buffers)(HANDLE file);
    HANDLE(WINAPI* reopen_file)(HANDLE file, DWORD access, DWORD share, DWORD flags);
    // The clock and the pause of the wait for the directory's lock.
    ULONGLONG(WINAPI* tick_count)();
    VOID(WINAPI* sleep)(DWORD ms);
};

// The table in use; windows_system_calls_default() is the system's own.
extern windows_system_calls windows_calls;
windows_system_calls windows_system_calls_default();

#endif
