// SPDX-License-Identifier: MIT
// The file system on Windows, through the wide-character calls with the
// "\\?\" prefix: paths up to the system's own limit of 32,767 characters,
// and names in any script the directory's string can carry.
//
// The output directory stays open, without sharing delete access, for the
// whole run: it cannot be renamed or removed under the run.  Errors are the
// system's own, from GetLastError().  A run's files carry its process id in
// their names; a file is abandoned once no process of that id runs and no
// process holds it open.
#include "output/file_system.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "system_calls.h"

windows_system_calls windows_system_calls_default()
{
    return {CreateFileW,   WriteFile,       ReadFile,    SetFilePointerEx, CloseHandle,
            GetFileInformationByHandle,     GetFileType, CreateHardLinkW,  MoveFileExW,
            DeleteFileW,   FindFirstFileW,  FindNextFileW, FindClose,      GetFullPathNameW,
            OpenProcess,   GetExitCodeProcess};
}

windows_system_calls windows_calls = windows_system_calls_default();

namespace {

// The longest path the system takes, in characters, with its terminator.
constexpr DWORD max_path = 32768;

// The output directory as "\\?\<absolute path>\", and its length; empty
// until one is opened, when names are taken from the current directory.
wchar_t directory[max_path];
DWORD directory_length = 0;
HANDLE directory_handle = INVALID_HANDLE_VALUE;

// Full paths are made in one of these; a call needs at most two at once.
wchar_t paths[2][max_path + 128];

// The full path of name in slot 0 or 1; names are the run's own, ASCII.
const wchar_t* full(const char* name, int slot = 0)
{
    wchar_t* out = paths[slot];
    std::memcpy(out, directory, directory_length * sizeof(wchar_t));
    DWORD k = directory_length;
    for (const char* c = name; *c != '\0' && k + 1 < sizeof paths[0] / sizeof(wchar_t); ++c)
        out[k++] = static_cast<wchar_t>(static_cast<unsigned char>(*c));
    out[k] = L'\0';
    return out;
}

fs_error last_error() { return static_cast<fs_error>(GetLastError()); }

bool absent_error(DWORD e) { return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND; }

fs_identity identity_of(const BY_HANDLE_FILE_INFORMATION& info)
{
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Opens name with access, every kind of sharing, never following a link.
HANDLE open_as_is(const wchar_t* path, DWORD access)
{
    return windows_calls.create_file(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool process_runs(long pid)
{
    const HANDLE process = windows_calls.open_process(PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                                      static_cast<DWORD>(pid));
    if (process == nullptr)
        return GetLastError() != ERROR_INVALID_PARAMETER; // no such process
    DWORD code = 0;
    const bool runs = !windows_calls.get_exit_code_process(process, &code) || code == STILL_ACTIVE;
    windows_calls.close_handle(process);
    return runs;
}

} // namespace

bool fs_open_directory(const char* path, fs_error* error)
{
    // The directory's string as the program received it, in the ANSI code page.
    static wchar_t given[max_path];
    if (MultiByteToWideChar(CP_ACP, 0, path ? path : ".", -1, given, max_path) == 0) {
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
    if (directory_handle != INVALID_HANDLE_VALUE)
        windows_calls.close_handle(directory_handle);
    directory_handle = handle;
    directory_length = static_cast<DWORD>(length);
    std::memcpy(directory, opened, (directory_length + 1) * sizeof(wchar_t));
    if (directory[directory_length - 1] != L'\\')
        directory[directory_length++] = L'\\';
    directory[directory_length] = L'\0';
    return true;
}

void fs_close_directory()
{
    if (directory_handle != INVALID_HANDLE_VALUE)
        windows_calls.close_handle(directory_handle);
    directory_handle = INVALID_HANDLE_VALUE;
    directory_length = 0;
    directory[0] = L'\0';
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
    // Windows replaces no read-only file, nor one that another program holds
    // open without sharing delete access: known now, before any backup,
    // whose removal could otherwise fail or touch the user's file.
    if (a & FILE_ATTRIBUTE_READONLY) {
        status->replace_refused = ERROR_ACCESS_DENIED;
    } else {
        const HANDLE probe = open_as_is(path, DELETE);
        if (probe == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION)
            status->replace_refused = ERROR_SHARING_VIOLATION;
        if (probe != INVALID_HANDLE_VALUE)
            windows_calls.close_handle(probe);
    }
    return true;
}

fs_file fs_create(const char* name, bool* taken, fs_error* error)
{
    // CREATE_NEW never opens an existing file or a link at name.  Others
    // may read it, none may remove it while it is open.
    const HANDLE file = windows_calls.create_file(full(name), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        *error = static_cast<fs_error>(e);
        *taken = e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS;
        return fs_no_file;
    }
    *taken = false;
    return reinterpret_cast<fs_file>(file);
}

fs_file fs_open_regular(const char* name, bool follow_link, fs_identity* identity,
                        bool* not_regular, fs_error* error)
{
    *not_regular = false;
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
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
    *identity = identity_of(info);
    return reinterpret_cast<fs_file>(file);
}

bool fs_write(fs_file file, const void* bytes, std::size_t n, fs_error* error)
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
                if (!fs_write(file, buffer, used, error))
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
    return used == 0 || fs_write(file, buffer, used, error);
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

bool fs_rewind(fs_file file, fs_error* error)
{
    LARGE_INTEGER start;
    start.QuadPart = 0;
    if (windows_calls.set_file_pointer(reinterpret_cast<HANDLE>(file), start, nullptr, FILE_BEGIN))
        return true;
    *error = last_error();
    return false;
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

bool fs_link(const char* name, const char* new_name, fs_error* error)
{
    if (!windows_calls.create_hard_link(full(new_name, 0), full(name, 1), nullptr)) {
        *error = last_error();
        return false;
    }
    return true;
}

bool fs_replace(const char* from, const char* to, fs_error* error)
{
    if (!windows_calls.move_file(full(from, 0), full(to, 1), MOVEFILE_REPLACE_EXISTING)) {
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

void fs_remove_now(const char* name) { windows_calls.delete_file(full(name)); }

void fs_each_name(void (*visit)(const char* name))
{
    WIN32_FIND_DATAW found;
    const HANDLE search = windows_calls.find_first_file(full("*"), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        char name[MAX_PATH];
        std::size_t k = 0;
        bool ascii = true;
        for (const wchar_t* c = found.cFileName; *c != L'\0' && k + 1 < sizeof name; ++c) {
            ascii = ascii && *c < 0x80;
            name[k++] = static_cast<char>(*c);
        }
        name[k] = '\0';
        if (ascii)
            visit(name);
    } while (windows_calls.find_next_file(search, &found));
    windows_calls.find_close(search);
}

bool fs_remove_if_abandoned(const char* name, long pid)
{
    if (pid != fs_process_id() && process_runs(pid))
        return false;
    // A file some process still holds open is not removed either.
    return windows_calls.delete_file(full(name)) != 0;
}

long fs_process_id() { return static_cast<long>(GetCurrentProcessId()); }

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
