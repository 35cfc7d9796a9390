// SPDX-License-Identifier: MIT
// The file system on Windows, through the wide-character calls with the
// "\\?\" prefix: paths up to the system's own limit of 32,767 characters,
// and names in any script the directory's string can carry.
//
// The output directory stays open, without sharing delete access, for the
// whole run: it cannot be renamed or removed under the run.  Errors are the
// system's own, from GetLastError().  No handle of the run stays open on a
// name it moves: Windows moves no file over one that is open, even one open
// with delete sharing.
//
// The directory's lock is in directory_lock.cpp.
#include "output/file_system.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "directory_lock.h"
#include "paths.h"
#include "system_calls.h"

windows_system_calls windows_system_calls_default()
{
    return {.create_file = CreateFileW,
            .write_file = WriteFile,
            .read_file = ReadFile,
            .close_handle = CloseHandle,
            .get_file_information = GetFileInformationByHandle,
            .get_file_type = GetFileType,
            .move_file = MoveFileExW,
            .delete_file = DeleteFileW,
            .find_first_file = FindFirstFileW,
            .find_next_file = FindNextFileW,
            .find_close = FindClose,
            .get_full_path_name = GetFullPathNameW,
            .lock_file = LockFileEx,
            .unlock_file = UnlockFileEx,
            .flush_file_buffers = FlushFileBuffers,
            .reopen_file = ReOpenFile,
            .tick_count = GetTickCount64,
            .sleep = Sleep};
}

windows_system_calls windows_calls = windows_system_calls_default();

namespace {

// The output directory, held open while it is the output directory.
HANDLE directory_handle = INVALID_HANDLE_VALUE;

fs_error last_error() { return static_cast<fs_error>(GetLastError()); }

// MOVEFILE_WRITE_THROUGH while moves are to be on the disk as they return
// (fs_write_through), else nothing.
DWORD write_through = 0;

bool absent_error(DWORD e) { return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND; }

} // namespace

bool fs_open_directory(const char* path, fs_error* error)
{
    // The directory's name in UTF-8, as the program's entry made it from the
    // wide command line: never through a code page, which would map a name
    // it lacks to another.
    fs_close_directory();
    static wchar_t given[max_path];
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path ? path : ".", -1, given, max_path) == 0) {
        *error = last_error();
        return false;
    }
    static wchar_t absolute[max_path];
    const DWORD n = windows_calls.get_full_path_name(given, max_path, absolute, nullptr);
    if (n == 0 || n >= max_path - 8) {
        *error = n == 0 ? last_error() : ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    // "\\?\C:\dir\" or "\\?\UNC\server\share\dir\": no length limit, no
    // reinterpretation of the path.
    const wchar_t* rest = absolute;
    const wchar_t* prefix = L"\\\\?\\";
    if (std::wcsncmp(absolute, L"\\\\?\\", 4) == 0)
        prefix = L"";
    else if (std::wcsncmp(absolute, L"\\\\", 2) == 0) {
        prefix = L"\\\\?\\UNC\\";
        rest = absolute + 2;
    }
    static wchar_t opened[max_path + 16];
    const std::size_t prefix_length = std::wcslen(prefix), rest_length = std::wcslen(rest);
    const std::size_t length = prefix_length + rest_length;
    if (length + 2 >= max_path) {
        *error = ERROR_FILENAME_EXCED_RANGE;
        return false;
    }
    std::memcpy(opened, prefix, prefix_length * sizeof(wchar_t));
    std::memcpy(opened + prefix_length, rest, (rest_length + 1) * sizeof(wchar_t));
    // Open without sharing delete access: nobody renames it during the run.
    const HANDLE handle = windows_calls.create_file(opened, FILE_LIST_DIRECTORY,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = last_error();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!windows_calls.get_file_information(handle, &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *error = ERROR_DIRECTORY;
        windows_calls.close_handle(handle);
        return false;
    }
    directory_handle = handle;
    set_directory_path(opened, length);
    return true;
}

long long fs_clock_ms() { return static_cast<long long>(windows_calls.tick_count()); }

void fs_pause(long long ms) { windows_calls.sleep(static_cast<DWORD>(ms)); }

void fs_close_directory()
{
    release_directory_lock();
    if (directory_handle != INVALID_HANDLE_VALUE)
        windows_calls.close_handle(directory_handle);
    directory_handle = INVALID_HANDLE_VALUE;
    set_directory_path(L"", 0);
}

bool fs_look(const char* name, fs_status* status, fs_error* error)
{
    *status = {};
    const wchar_t* path = full(name);
    const HANDLE file = open_as_is(path, 0);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (absent_error(e)) {
            status->kind = fs_kind::absent;
            return true;
        }
        *error = static_cast<fs_error>(e);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = windows_calls.get_file_information(file, &info);
    const DWORD type = windows_calls.get_file_type(file);
    if (!known)
        *error = last_error();
    windows_calls.close_handle(file);
    if (!known)
        return false;
    const DWORD a = info.dwFileAttributes;
    status->identity = identity_of(info);
    status->kind = a & FILE_ATTRIBUTE_REPARSE_POINT ? fs_kind::link
                   : a & FILE_ATTRIBUTE_DIRECTORY   ? fs_kind::directory
                   : type == FILE_TYPE_DISK         ? fs_kind::regular
                                                    : fs_kind::other;
    if (status->kind == fs_kind::regular)
        status->version = version_of(info);
    return true;
}

fs_file fs_create(const char* name, bool* taken, fs_error* error)
{
    // CREATE_NEW never opens an existing file or a link at name.  Others
    // may read it, none may write it; it may be removed while open, as an
    // interrupt's clean-up does from its own thread while the run's thread
    // still writes it (the name goes when the process ends).
    const HANDLE file = windows_calls.create_file(full(name), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        *error = static_cast<fs_error>(e);
        *taken = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS;
        return fs_no_file;
    }
    *taken = false;
    return reinterpret_cast<fs_file>(file);
}

fs_file fs_open_regular(const char* name, fs_status* status,
                        bool* not_regular, fs_error* error)
{
    *not_regular = false;
    *status = {};
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
    const HANDLE file = windows_calls.create_file(full(name), GENERIC_READ,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                  nullptr, OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = last_error();
        return fs_no_file;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!windows_calls.get_file_information(file, &info)) {
        *error = last_error();
        windows_calls.close_handle(file);
        return fs_no_file;
    }
    const DWORD not_plain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    if ((info.dwFileAttributes & not_plain) || windows_calls.get_file_type(file) != FILE_TYPE_DISK) {
        *not_regular = true;
        *error = ERROR_INVALID_FUNCTION;
        windows_calls.close_handle(file);
        return fs_no_file;
    }
    *status = {fs_kind::regular, identity_of(info), version_of(info)};
    return reinterpret_cast<fs_file>(file);
}

namespace {

// Writes all n bytes; a write cut short is continued until it fails.
bool write_all(fs_file file, const void* bytes, std::size_t n, fs_error* error)
{
    const char* p = static_cast<const char*>(bytes);
    while (n > 0) {
        const DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
        DWORD written = 0;
        if (!windows_calls.write_file(reinterpret_cast<HANDLE>(file), p, chunk, &written, nullptr) ||
            written == 0) {
            *error = written == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_WRITE_FAULT : last_error();
            return false;
        }
        p += written;
        n -= written;
    }
    return true;
}

} // namespace

bool fs_write_pieces(fs_file file, const byte_piece* pieces, int count, fs_error* error)
{
    // An ordinary file takes no gathering write here: the pieces are copied
    // together and written 64 KiB at a time.
    static char buffer[1 << 16];
    std::size_t used = 0;
    for (int k = 0; k < count; ++k) {
        const char* p = static_cast<const char*>(pieces[k].bytes);
        for (std::size_t n = pieces[k].n; n > 0;) {
            if (used == sizeof buffer) {
                if (!write_all(file, buffer, used, error))
                    return false;
                used = 0;
            }
            const std::size_t m = n < sizeof buffer - used ? n : sizeof buffer - used;
            std::memcpy(buffer + used, p, m);
            used += m;
            p += m;
            n -= m;
        }
    }
    return used == 0 || write_all(file, buffer, used, error);
}

long fs_read(fs_file file, void* bytes, std::size_t n, fs_error* error)
{
    const DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    DWORD got = 0;
    if (!windows_calls.read_file(reinterpret_cast<HANDLE>(file), bytes, chunk, &got, nullptr)) {
        *error = last_error();
        return -1;
    }
    return static_cast<long>(got);
}

bool fs_identify(fs_file file, fs_identity* identity, fs_error* error)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!windows_calls.get_file_information(reinterpret_cast<HANDLE>(file), &info)) {
        *error = last_error();
        return false;
    }
    *identity = identity_of(info);
    return true;
}

bool fs_close(fs_file file, fs_error* error)
{
    if (!windows_calls.close_handle(reinterpret_cast<HANDLE>(file))) {
        *error = last_error();
        return false;
    }
    return true;
}

bool fs_sync(fs_file file, fs_error* error)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(file);
    if (windows_calls.flush_file_buffers(handle))
        return true;
    // A file opened for reading (compared) is flushed only through a handle
    // that may write it: a second one, to the very file, not by its name,
    // which another program may have replaced.  Refused (a read-only
    // file, or one another program holds without sharing writes), it
    // cannot be synced.
    if (GetLastError() != ERROR_ACCESS_DENIED) {
        *error = last_error();
        return false;
    }
    const HANDLE writer = windows_calls.reopen_file(handle, GENERIC_WRITE,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (writer == INVALID_HANDLE_VALUE) {
        *error = last_error();
        return false;
    }
    const bool flushed = windows_calls.flush_file_buffers(writer);
    if (!flushed)
        *error = last_error();
    windows_calls.close_handle(writer);
    return flushed;
}

void fs_write_through(bool on) { write_through = on ? MOVEFILE_WRITE_THROUGH : 0; }

// Each move was made with MOVEFILE_WRITE_THROUGH (fs_write_through): on the
// disk as it returned, with nothing left here to flush.
bool fs_sync_directory(fs_error*) { return true; }

bool fs_set_aside(const char* name, const char*, const char* aside, bool* renamed, fs_error* error)
{
    // No hard link: Windows replaces no name whose file is open, even with
    // delete sharing, and a link would leave the name's file open wherever
    // another program holds it.  Renamed, the name is free at once; a file
    // held open without delete sharing cannot be renamed, which refuses the
    // run here, before its first move.  A read-only file could be renamed,
    // but not replaced on the way back.
    *renamed = false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!look_at(full(name), &info, nullptr)) {
        *error = last_error();
        return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        *error = ERROR_ACCESS_DENIED;
        return false;
    }
    if (!windows_calls.move_file(full(name, 0), full(aside, 1), write_through)) {
        *error = last_error();
        return false;
    }
    *renamed = true;
    return true;
}

bool fs_replace(const char* from, const char* to, fs_error* error)
{
    if (!windows_calls.move_file(full(from, 0), full(to, 1), MOVEFILE_REPLACE_EXISTING | write_through)) {
        *error = last_error();
        return false;
    }
    return true;
}

bool fs_put_back(const char* from, const char* to, fs_error* error)
{
    // Without MOVEFILE_REPLACE_EXISTING, a name that holds a file is left.
    if (!windows_calls.move_file(full(from, 0), full(to, 1), write_through)) {
        *error = last_error();
        return false;
    }
    return true;
}

bool fs_remove(const char* name, fs_error* error)
{
    // Never by clearing a read-only attribute: a backup shares it with the
    // user's own file.
    if (!windows_calls.delete_file(full(name))) {
        *error = last_error();
        return false;
    }
    return true;
}

void fs_remove_now(const char* name) { windows_calls.delete_file(full(name, 2)); }

bool fs_each_name(void (*visit)(const char* name), fs_error* error)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = windows_calls.find_first_file(full("*"), &found);
    if (search == INVALID_HANDLE_VALUE) {
        // A folder with no name at all (a drive's root has no "." or "..")
        // is listed.
        *error = last_error();
        return *error == ERROR_FILE_NOT_FOUND;
    }
    do {
        // At most 255 UTF-16 units, each of at most 3 bytes in UTF-8 (a
        // surrogate pair, two units, makes 4); a name that is not proper
        // UTF-16 is not visited.
        char name[MAX_PATH * 3 + 1];
        if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, found.cFileName, -1, name, sizeof name,
                                nullptr, nullptr) != 0)
            visit(name);
    } while (windows_calls.find_next_file(search, &found));
    *error = last_error();
    windows_calls.find_close(search);
    return *error == ERROR_NO_MORE_FILES;
}

bool fs_is_absent(fs_error error) { return absent_error(static_cast<DWORD>(error)); }

const char* fs_error_text(fs_error error, char* buffer, std::size_t size)
{
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             static_cast<DWORD>(error), 0, buffer, static_cast<DWORD>(size), nullptr);
    while (n > 0 && (buffer[n - 1] == '\n' || buffer[n - 1] == '\r' || buffer[n - 1] == '.' ||
                     buffer[n - 1] == ' '))
        buffer[--n] = '\0';
    if (n == 0)
        std::snprintf(buffer, size, "system error %ld", error);
    return buffer;
}
