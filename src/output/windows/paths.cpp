// SPDX-License-Identifier: MIT
// The full paths of names in the output directory on Windows, and how a
// name is looked at.
#include "paths.h"

#include <cstring>

#include "system_calls.h"

namespace {

// The output directory as "\\?\<absolute path>\", and its length; empty
// until one is opened, when names are taken from the current directory.
wchar_t directory[max_path];
DWORD directory_length = 0;

// Full paths are made in one of these: slots 0 and 1 for the run's calls,
// which need at most two at once, slot 2 for fs_remove_now, which the
// interrupt's thread calls while the run's thread may be in another call.
wchar_t paths[3][path_room];

} // namespace

void set_directory_path(const wchar_t* path, std::size_t length)
{
    directory_length = static_cast<DWORD>(length);
    std::memcpy(directory, path, length * sizeof(wchar_t));
    if (directory_length > 0 && directory[directory_length - 1] != L'\\')
        directory[directory_length++] = L'\\';
    directory[directory_length] = L'\0';
}

const wchar_t* full(const char* name, int slot)
{
    wchar_t* out = paths[slot];
    std::memcpy(out, directory, directory_length * sizeof(wchar_t));
    const int room = path_room - static_cast<int>(directory_length);
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, out + directory_length, room);
    if (n == 0) {
        out[directory_length] = L'?';
        out[directory_length + 1] = L'\0';
    }
    return out;
}

fs_identity identity_of(const BY_HANDLE_FILE_INFORMATION& info)
{
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

fs_version version_of(const BY_HANDLE_FILE_INFORMATION& info)
{
    // The change time is not among these; the last-write time, in 100 ns
    // units, is set by each write (to 2 seconds on FAT), and the size too.
    const ULARGE_INTEGER written = {{info.ftLastWriteTime.dwLowDateTime, info.ftLastWriteTime.dwHighDateTime}};
    return {(static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
            static_cast<std::int64_t>(written.QuadPart)};
}

HANDLE open_as_is(const wchar_t* path, DWORD access)
{
    return windows_calls.create_file(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool look_at(const wchar_t* path, BY_HANDLE_FILE_INFORMATION* info, DWORD* type)
{
    const HANDLE file = open_as_is(path, 0);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool known = windows_calls.get_file_information(file, info);
    const DWORD e = GetLastError();
    if (type != nullptr)
        *type = windows_calls.get_file_type(file);
    windows_calls.close_handle(file);
    SetLastError(e);
    return known;
}
