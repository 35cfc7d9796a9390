// SPDX-License-Identifier: MIT
// The output directory's lock on Windows (fs_lock_directory): a byte-range
// lock (LockFileEx) on the lock file ".dsp_init_tables.lock" in it, never a
// process id or a host name: the file server (SMB) holds such locks for
// clients of every host, and wine
// turns them into POSIX record locks on the Unix file, so that separate
// wine servers sharing one folder take turns too.  The system drops the
// lock when its holder dies, however it dies.  The protocol, which leaves
// no file behind:
//   taking: open the name, creating it if absent (every kind of sharing);
//     lock byte 0, shared or exclusive, without waiting, or waiting in
//     LockFileEx itself while another process holds it; then check that
//     the name still names the file locked, else close it and begin
//     again: its last holder has removed it meanwhile.
//   releasing: only a holder that can take the lock exclusively at once
//     removes the file (a shared holder gives up its shared lock and tries
//     for the exclusive one; a failure means another process holds it and
//     will remove it itself).  Still holding it, and the name still naming
//     the file, it renames the file to ".dsp_init_tables.lock.<its file
//     index>", a name no other lock file has, and deletes it there; then
//     unlocks and closes.  The rename frees the name at once, on every
//     host, before the lock is let go: a process that then gets the old
//     file's lock finds the name gone or naming another file, and begins
//     again.  Deleting by name alone would not do: Windows, and wine for
//     another wine server's handles, keep a deleted file's name until its
//     last handle closes, and a process could meanwhile lock the old file
//     while another creates a new one.
//   A holder killed between that rename and the delete leaves its renamed
//   file; a process that takes the lock exclusively removes every such
//   file it finds, since no process ever locks a renamed one again.
#include "directory_lock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "paths.h"
#include "system_calls.h"

namespace {

// The lock: the lock file's path, and while this process holds it, its
// handle, whether shared, and the name it is renamed to for its removal.
constexpr char lock_name[] = ".dsp_init_tables.lock";
wchar_t lock_path[path_room];
wchar_t lock_gone_path[path_room];
HANDLE volatile lock_handle = INVALID_HANDLE_VALUE;
bool lock_shared = false;
bool lock_release_at_exit = false;

// Whether the lock file's name still names the file open at handle.
bool lock_name_names(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION mine, named;
    return windows_calls.get_file_information(handle, &mine) && look_at(lock_path, &named, nullptr) &&
           identity_of(mine) == identity_of(named);
}

// Locks byte 0 of the lock file: without waiting, or waiting as long as
// another process holds it.
bool lock_byte(HANDLE handle, bool shared, bool wait)
{
    OVERLAPPED at = {};
    const DWORD flags = (shared ? 0 : LOCKFILE_EXCLUSIVE_LOCK) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    return windows_calls.lock_file(handle, flags, 0, 1, 0, &at);
}

void unlock(HANDLE handle)
{
    OVERLAPPED at = {};
    windows_calls.unlock_file(handle, 0, 1, 0, &at);
}

// Removes the lock files that holders renamed for their removal and could
// not delete, killed in between: ".dsp_init_tables.lock.<hex digits>".
void remove_renamed_lock_files()
{
    char pattern[sizeof lock_name + 2];
    std::snprintf(pattern, sizeof pattern, "%s.*", lock_name);
    WIN32_FIND_DATAW found;
    const HANDLE search = windows_calls.find_first_file(full(pattern), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    constexpr std::size_t prefix = sizeof lock_name; // with its dot
    do {
        const wchar_t* name = found.cFileName;
        bool renamed = std::wcslen(name) > prefix && std::wcslen(name) <= prefix + 16 &&
                       std::wcsncmp(name, L".dsp_init_tables.lock.", prefix) == 0;
        for (const wchar_t* c = name + prefix; renamed && *c != L'\0'; ++c)
            renamed = (*c >= L'0' && *c <= L'9') || (*c >= L'a' && *c <= L'f');
        if (renamed) {
            char narrow[prefix + 17];
            for (std::size_t k = 0; k <= std::wcslen(name); ++k)
                narrow[k] = static_cast<char>(name[k]);
            windows_calls.delete_file(full(narrow, 1));
        }
    } while (windows_calls.find_next_file(search, &found));
    windows_calls.find_close(search);
}

} // namespace

void release_directory_lock()
{
    const HANDLE handle = InterlockedExchangePointer(const_cast<HANDLE*>(&lock_handle), INVALID_HANDLE_VALUE);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    bool exclusive = !lock_shared;
    if (lock_shared) {
        unlock(handle);
        exclusive = lock_byte(handle, false, false);
    }
    if (exclusive) {
        if (lock_name_names(handle) && windows_calls.move_file(lock_path, lock_gone_path, 0))
            windows_calls.delete_file(lock_gone_path);
        unlock(handle);
    }
    windows_calls.close_handle(handle);
}

bool fs_lock_directory(bool shared, bool wait, bool* busy, fs_error* error)
{
    release_directory_lock();
    std::memcpy(lock_path, full(lock_name), sizeof lock_path);
    if (!lock_release_at_exit) {
        // An exit removes the lock file too; the system drops the lock itself.
        lock_release_at_exit = true;
        std::atexit(release_directory_lock);
    }
    *busy = false;
    for (int vanished = 0;;) {
        const HANDLE handle = windows_calls.create_file(
            lock_path, GENERIC_READ | GENERIC_WRITE | DELETE,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD e = GetLastError();
            // In a directory where this user may create no file, a check
            // runs without the lock, as no run of this user writes there
            // either; and so does a run, which can change nothing there
            // (every file it would change needs a temporary first) and so
            // ends as a run does in a read-only folder on POSIX: done where
            // every file is current, else failing at its first temporary.
            // Not where a lock file is there that this user may not open:
            // another user's run may hold it.
            const bool no_file_made = e == ERROR_ACCESS_DENIED || e == ERROR_WRITE_PROTECT;
            BY_HANDLE_FILE_INFORMATION info;
            const bool no_lock_file = !look_at(lock_path, &info, nullptr) && GetLastError() == ERROR_FILE_NOT_FOUND;
            if (no_file_made && (shared || no_lock_file))
                return true;
            *error = static_cast<fs_error>(e);
            return false;
        }
        const bool locked = lock_byte(handle, shared, wait);
        const DWORD e = GetLastError();
        BY_HANDLE_FILE_INFORMATION info;
        if (locked && lock_name_names(handle) && windows_calls.get_file_information(handle, &info)) {
            const fs_identity id = identity_of(info);
            char gone[sizeof lock_name + 40];
            std::snprintf(gone, sizeof gone, "%s.%llx", lock_name, static_cast<unsigned long long>(id.file));
            std::memcpy(lock_gone_path, full(gone), sizeof lock_gone_path);
            lock_shared = shared;
            lock_handle = handle;
            if (!shared)
                remove_renamed_lock_files();
            return true;
        }
        if (locked)
            unlock(handle);
        windows_calls.close_handle(handle);
        // Locked, but the file was removed since it was opened: open the name
        // again, though not forever if the name cannot be looked at.
        if (locked && ++vanished < 1000)
            continue;
        *busy = !locked && e == ERROR_LOCK_VIOLATION;
        *error = static_cast<fs_error>(locked ? GetLastError() : e);
        return false;
    }
}

// A lock file's byte-range lock is the file server's: it covers every
// client of the folder.
bool fs_lock_covers_one_mount() { return false; }

bool fs_holds_lock() { return lock_handle != INVALID_HANDLE_VALUE; }
