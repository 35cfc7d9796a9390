// SPDX-License-Identifier: MIT
// What the Windows file system and the directory's lock share: the full
// paths of names in the output directory, and how a name is looked at.
#ifndef DSP_INIT_TABLES_WINDOWS_PATHS_H
#define DSP_INIT_TABLES_WINDOWS_PATHS_H

#include <windows.h>

#include "output/file_system.h"

// The longest path the system takes, in characters, with its terminator.
constexpr DWORD max_path = 32768;

// Room for a full path: the directory's and a name's.
constexpr int path_room = max_path + 1024;

// The full path of name, in UTF-8, in the output directory: made in slot
// 0 or 1 for the run's calls, which need at most two at once, or 2 for a
// call from the interrupt's thread; valid until that slot is used again.
// A name that is no UTF-8 gives a path to no file ("?" is in no Windows
// name).
const wchar_t* full(const char* name, int slot = 0);

// The identity of the file of info.
fs_identity identity_of(const BY_HANDLE_FILE_INFORMATION& info);

// The identity and attributes of what path names, without following a
// link, and its type if type is not null.
bool look_at(const wchar_t* path, BY_HANDLE_FILE_INFORMATION* info, DWORD* type);

#endif
