// SPDX-License-Identifier: MIT
// What the Windows file system and the directory's lock share
// (paths.cpp): the full paths of names in the output directory, and how a
// name is looked at.
#ifndef DSP_INIT_TABLES_WINDOWS_PATHS_H
#define DSP_INIT_TABLES_WINDOWS_PATHS_H

#include <cstddef>

#include <windows.h>

#include "output/file_system.h"

// The longest path the system takes, in characters, with its terminator.
constexpr DWORD max_path = 32768;

// Room for a full path: the directory's and a name's.
constexpr int path_room = max_path + 1024;

// Makes path, length characters ("\\?\C:\dir", or "" for the current
// directory), the directory of the full paths below.
void set_directory_path(const wchar_t* path, std::size_t length);

// The full path of name, in UTF-8, in the output directory: made in slot
// 0 or 1 for the run's calls, which need at most two at once, or 2 for a
// call from the interrupt's thread; valid until that slot is used again.
// A name that is no UTF-8 gives a path to no file ("?" is in no Windows
// name).
const wchar_t* full(const char* name, int slot = 0);

// The identity of the file of info.
fs_identity identity_of(const BY_HANDLE_FILE_INFORMATION& info);

// The size and last-write time of the file of info.
fs_version version_of(const BY_HANDLE_FILE_INFORMATION& info);

// Opens path with access, every kind of sharing, never following a link.
HANDLE open_as_is(const wchar_t* path, DWORD access);

// The identity and attributes of what path names, without following a
// link, and its type if type is not null.
bool look_at(const wchar_t* path, BY_HANDLE_FILE_INFORMATION* info, DWORD* type);

#endif
