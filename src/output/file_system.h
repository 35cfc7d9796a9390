// SPDX-License-Identifier: MIT
// The few file operations the outputs need, every one on a bare name inside
// one directory, the output directory, opened once.  One implementation per
// platform (posix/file_system.cpp, windows/file_system.cpp), each calling
// the system through a table that tests may swap to inject faults; the
// staged set, its commit and the check are written once, above this.
//
// A call that fails returns false (or fs_no_file) and leaves the system's
// own error number in *error: errno, or Windows' GetLastError().
#ifndef DSP_INIT_TABLES_FILE_SYSTEM_H
#define DSP_INIT_TABLES_FILE_SYSTEM_H

#include <cstddef>
#include <cstdint>

#include "byte_pieces.h"

// An open file: a descriptor, or a Windows handle.
using fs_file = std::intptr_t;
constexpr fs_file fs_no_file = -1;

// The system's error number.
using fs_error = long;

// What a name holds.  A symbolic link (a reparse point on Windows) is a link,
// whatever it points to.
enum class fs_kind { absent, regular, directory, link, other };

// Which file a name or an open file is: equal identities, the same file.
struct fs_identity {
    std::uint64_t device;
    std::uint64_t file;
    bool operator==(const fs_identity&) const = default;
};

// What a file holds, as far as the system tells without reading it: its
// size, and the time of its last change in the system's units (on POSIX
// the change time, which every write and truncation sets, and which no
// program can set back; on Windows the last-write time).  A file whose
// version is the same at two instants had no write between them, but
// within the time's resolution (file_system.cpp).
struct fs_version {
    std::uint64_t size;
    std::int64_t changed;
    bool operator==(const fs_version&) const = default;
};

// What fs_look finds at a name; the version only of a regular file.
struct fs_status {
    fs_kind kind;
    fs_identity identity;
    fs_version version;
};

// Opens path, in UTF-8 (null for the current directory), as the directory
// every other call works in, closing any earlier one and its lock; false if
// it is no directory, or one this user may not search.  A directory renamed or replaced during a run
// redirects nothing.
bool fs_open_directory(const char* path, fs_error* error);

// Takes the output directory's lock: shared (a check) or exclusive (a run
// that writes).  While another process holds it in a mode that excludes
// this one, it waits as long as that process holds it if wait, else it
// fails at once with *busy set; how long a run waits, and what it says
// meanwhile, is decided above this (outputs.cpp).  Held until
// fs_close_directory() or the end of the process, however it ends;
// processes of other PID namespaces, and on Windows of other hosts sharing
// the folder, take turns too.  Where this user can write nothing there (a
// folder it may search but not list on POSIX; one where it may create no
// file on Windows, for a check, or for a run where no lock file is there
// either) it gives true without taking the lock, as no run of this user
// writes there: fs_holds_lock() tells.
bool fs_lock_directory(bool shared, bool wait, bool* busy, fs_error* error);

// The system's monotonic clock, in milliseconds from an instant of its own.
long long fs_clock_ms();

// Pauses for ms milliseconds, or less where a signal comes meanwhile.
void fs_pause(long long ms);

// Whether this process holds the output directory's lock.
bool fs_holds_lock();

// Whether the output directory's lock, once taken, holds only for this
// mount of its file system (FUSE), not for processes that reach the folder
// through another mount or host.
bool fs_lock_covers_one_mount();

// Closes the directory opened, which releases its lock.
void fs_close_directory();

// Looks at name without following a link.  Only "no such file" means no
// file (kind absent); any other error is a failure.
bool fs_look(const char* name, fs_status* status, fs_error* error);

// Creates name as a new, empty file for writing, never opening an existing
// file and never following a link at name.  *taken tells, on failure,
// whether only the name was in use, so that another name may be tried.
fs_file fs_create(const char* name, bool* taken, fs_error* error);

// Opens the regular file at name for reading, never blocking (a FIFO or a
// device at the name is refused unopened or opened without waiting) and
// never following a link; gives its status as opened.  On failure
// *not_regular tells whether something other than a regular file is there.
fs_file fs_open_regular(const char* name, fs_status* status,
                        bool* not_regular, fs_error* error);

// Writes the pieces' bytes, in order, all of them, with as few calls as the
// system allows; a write cut short is continued until it fails.
bool fs_write_pieces(fs_file file, const byte_piece* pieces, int count, fs_error* error);

// Reads up to n bytes: their number, 0 at the end, -1 on failure.
long fs_read(fs_file file, void* bytes, std::size_t n, fs_error* error);

// The identity of an open file.
bool fs_identify(fs_file file, fs_identity* identity, fs_error* error);

// Closes file; a failure may report a write the system deferred.
bool fs_close(fs_file file, fs_error* error);

// Puts the file's bytes and size on the disk, so that a power cut after it
// returns keeps them; a file opened for reading (fs_open_regular) too.
bool fs_sync(fs_file file, fs_error* error);

// Whether each later move (fs_set_aside, fs_replace, fs_put_back) is on the
// disk once it returns, where the system moves so on request (Windows'
// MOVEFILE_WRITE_THROUGH); elsewhere fs_sync_directory puts them there.
void fs_write_through(bool on);

// Puts the output directory's names on the disk: every file made, moved or
// removed there so far is where a power cut after it returns finds it.  On
// Windows, which syncs no folder, only the moves made with write-through
// (fs_write_through) are: it does nothing there.
bool fs_sync_directory(fs_error* error);

// Keeps the file (or link) at name under a new name, so that name may then
// be replaced and later given its file back: the very file, its owner,
// mode, times and identity unchanged.  Where the system makes a hard link
// that leaves name replaceable, the new name is linked, a hard link (*renamed
// false); else the file is renamed to aside (*renamed true, and name is
// free).  Fails, changing nothing, where neither can be done, where the new
// name is taken, and where the system would refuse to replace the file (on
// Windows a read-only file).
bool fs_set_aside(const char* name, const char* linked, const char* aside, bool* renamed, fs_error* error);

// Replaces to (a file or a link, never a link's target) by from in one
// atomic step; to may be absent.
bool fs_replace(const char* from, const char* to, fs_error* error);

// Moves from to the name to only while to holds nothing, in one atomic
// step where the system allows: never replaces what another program has
// put there (false then, the name left as it is).
bool fs_put_back(const char* from, const char* to, fs_error* error);

// Removes name (a file or a link, never a link's target).
bool fs_remove(const char* name, fs_error* error);

// Removes name from a signal handler: async-signal-safe, errors ignored.
void fs_remove_now(const char* name);

// Calls visit with each name in the directory, in UTF-8; false where the
// directory cannot be listed (this user may search it but not list it), or
// its listing fails partway, having visited fewer.
bool fs_each_name(void (*visit)(const char* name), fs_error* error);

// Whether error means "no such file".
bool fs_is_absent(fs_error error);

// The system's text for error, without a trailing period or line end.
const char* fs_error_text(fs_error error, char* buffer, std::size_t size);

#endif
