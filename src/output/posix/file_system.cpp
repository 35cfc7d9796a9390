// SPDX-License-Identifier: MIT
// The file system on POSIX: every call relative to the output directory's
// descriptor (openat, linkat, fstatat, renameat, unlinkat), so a path of any
// length works and a directory renamed during a run redirects nothing.
#include "output/file_system.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "system_calls.h"

namespace {

int open_at(int directory, const char* name, int flags, mode_t mode)
{
    return ::openat(directory, name, flags, mode);
}

int rename_at_no_replace(int from_directory, const char* from, int to_directory, const char* to)
{
#ifdef RENAME_NOREPLACE
    return ::renameat2(from_directory, from, to_directory, to, RENAME_NOREPLACE);
#else
    (void)from_directory, (void)from, (void)to_directory, (void)to;
    errno = ENOSYS;
    return -1;
#endif
}

#if defined(__linux__) || defined(__APPLE__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
#define DSP_HAS_FSTATFS 1
int fstat_fs(int fd, struct statfs* st) { return ::fstatfs(fd, st); }
#else
int fstat_fs(int, struct statfs*)
{
    errno = ENOSYS;
    return -1;
}
#endif

} // namespace

posix_system_calls posix_system_calls_default()
{
    return {
        .open_at = open_at,
        .close = ::close,
        .write = ::write,
        .write_vector = ::writev,
        .read = ::read,
        .fstat = ::fstat,
        .fstat_at = ::fstatat,
        .link_at = ::linkat,
        .rename_at = ::renameat,
        .rename_at_no_replace = rename_at_no_replace,
        .unlink_at = ::unlinkat,
        .flock = ::flock,
        .fstat_fs = fstat_fs,
        .open_listing = ::fdopendir,
        .read_listing = ::readdir,
        .close_listing = ::closedir,
        .sync = ::fsync,
        .clock_time = ::clock_gettime,
        .pause = ::nanosleep,
    };
}

posix_system_calls posix_calls = posix_system_calls_default();

namespace {

// The output directory, or the current one until one is opened.
int directory = AT_FDCWD;

// Whether the directory could be opened for searching only: this user may
// not list it (mode --x), so no run of this user can write there.
bool search_only = false;

// Whether this process holds the directory's lock.
bool locked = false;

fs_identity identity_of(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The size and change time.  The change time comes from the kernel's
// clock: Linux since 6.13 gives a change made after a look at the time a
// later time of its own, to the nanosecond, on the common local file
// systems (ext4, XFS, Btrfs, tmpfs: multigrain time stamps); elsewhere
// two writes within one tick of the clock (a few milliseconds), or within
// the file system's own resolution (2 seconds on FAT, 10 ms on exFAT), get
// the same time, and a write that keeps the size passes unseen then.
fs_version version_of(const struct stat& st)
{
#ifdef __APPLE__
    const timespec& changed = st.st_ctimespec;
#else
    const timespec& changed = st.st_ctim;
#endif
    return {static_cast<std::uint64_t>(st.st_size),
            static_cast<std::int64_t>(changed.tv_sec) * 1000000000 + changed.tv_nsec};
}

fs_kind kind_of(mode_t mode)
{
    if (S_ISREG(mode))
        return fs_kind::regular;
    if (S_ISDIR(mode))
        return fs_kind::directory;
    if (S_ISLNK(mode))
        return fs_kind::link;
    return fs_kind::other;
}

// flock() on the directory, retried when a signal interrupts it: 0 or -1.
int lock(int operation)
{
    int r;
    do
        r = posix_calls.flock(directory, operation);
    while (r != 0 && errno == EINTR);
    return r;
}

} // namespace

bool fs_open_directory(const char* path, fs_error* error)
{
    int fd = posix_calls.open_at(AT_FDCWD, path ? path : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    bool searched = false;
#ifdef O_PATH
    // A folder this user may search but not list: its files can still be
    // opened by name (a check), though it cannot be locked.
    if (fd < 0 && errno == EACCES) {
        fd = posix_calls.open_at(AT_FDCWD, path ? path : ".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
        // O_PATH asks no permission: "." is looked up only where the user
        // may search the folder.
        struct stat st;
        searched = fd >= 0 && posix_calls.fstat_at(fd, ".", &st, 0) == 0;
        if (fd >= 0 && !searched)
            posix_calls.close(fd);
        if (!searched) {
            fd = -1;
            errno = EACCES;
        }
    }
#endif
    if (fd < 0) {
        *error = errno;
        return false;
    }
    fs_close_directory();
    directory = fd;
    search_only = searched;
    return true;
}

bool fs_lock_directory(bool shared, bool wait, bool* busy, fs_error* error)
{
    // flock() on the directory's own descriptor: it locks the directory,
    // not a name in it, so there is no lock file to leave behind, to find
    // replaced or to be refused in a read-only folder; the kernel releases
    // it when the process ends, however it ends, and it holds across PID
    // namespaces.  Where the file system locks no directory (some network
    // file systems), the run fails here rather than run unguarded.
    *busy = false;
    if (directory == AT_FDCWD && !fs_open_directory(nullptr, error))
        return false;
    // In a folder this user may only search, no run of the user writes (it
    // could not lock it): a check goes on without the lock; a run cannot.
    if (search_only) {
        *error = EACCES;
        return shared;
    }
    locked = lock((shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB)) == 0;
    if (!locked) {
        *error = errno;
        *busy = errno == EWOULDBLOCK;
    }
    return locked;
}

long long fs_clock_ms()
{
    timespec now = {};
    posix_calls.clock_time(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void fs_pause(long long ms)
{
    // A signal may cut it short: the caller reads the clock again.
    const timespec length = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
    posix_calls.pause(&length, nullptr);
}

bool fs_holds_lock() { return locked; }

bool fs_lock_covers_one_mount()
{
    // FUSE (sshfs, bindfs, virtiofs...) keeps a flock() in the kernel of
    // the mount it was taken through: a run through another mount of the
    // same folder, or on another host, never sees it.
#ifdef DSP_HAS_FSTATFS
    struct statfs st;
    if (posix_calls.fstat_fs(directory, &st) != 0)
        return false;
#ifdef __linux__
    constexpr unsigned long fuse_magic = 0x65735546;
    return static_cast<unsigned long>(st.f_type) == fuse_magic;
#else
    return std::strstr(st.f_fstypename, "fuse") != nullptr;
#endif
#else
    return false; // no way to tell here
#endif
}

void fs_close_directory()
{
    if (directory != AT_FDCWD)
        posix_calls.close(directory);
    directory = AT_FDCWD;
    search_only = false;
    locked = false;
}

bool fs_look(const char* name, fs_status* status, fs_error* error)
{
    struct stat st;
    *status = {};
    if (posix_calls.fstat_at(directory, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            status->kind = fs_kind::absent;
            return true;
        }
        *error = errno;
        return false;
    }
    status->kind = kind_of(st.st_mode);
    status->identity = identity_of(st);
    if (status->kind == fs_kind::regular)
        status->version = version_of(st);
    return true;
}

fs_file fs_create(const char* name, bool* taken, fs_error* error)
{
    // O_EXCL never opens an existing file and never follows a link at name.
    const int fd = posix_calls.open_at(directory, name,
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    *taken = fd < 0 && errno == EEXIST;
    if (fd < 0) {
        *error = errno;
        return fs_no_file;
    }
    return fd;
}

fs_file fs_open_regular(const char* name, fs_status* status,
                        bool* not_regular, fs_error* error)
{
    *not_regular = false;
    *status = {};
    struct stat st;
    // Looked at first, so that a FIFO or a device is never opened at all.
    if (posix_calls.fstat_at(directory, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        *error = errno;
        return fs_no_file;
    }
    if (!S_ISREG(st.st_mode)) {
        *not_regular = true;
        *error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return fs_no_file;
    }
    // Non-blocking, without following a link: should the name change in
    // between, the open fails or the check below sees it.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW;
    const int fd = posix_calls.open_at(directory, name, flags, 0);
    if (fd < 0) {
        *error = errno;
        *not_regular = errno == ELOOP;
        return fs_no_file;
    }
    if (posix_calls.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = errno;
        *not_regular = true;
        posix_calls.close(fd);
        return fs_no_file;
    }
    *status = {fs_kind::regular, identity_of(st), version_of(st)};
    return fd;
}

namespace {

// Writes all n bytes; a write cut short is continued until it fails.
bool write_all(fs_file file, const void* bytes, std::size_t n, fs_error* error)
{
    const char* p = static_cast<const char*>(bytes);
    while (n > 0) {
        const ssize_t k = posix_calls.write(static_cast<int>(file), p, n);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0) {
            *error = k == 0 ? EIO : errno;
            return false;
        }
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

} // namespace

bool fs_write_pieces(fs_file file, const byte_piece* pieces, int count, fs_error* error)
{
    // As many pieces per call as the system takes (IOV_MAX, at least 16 by
    // POSIX); a call cut short goes on from the byte it stopped at.
    if (count == 1)
        return write_all(file, pieces[0].bytes, pieces[0].n, error);
    constexpr int batch = IOV_MAX < 1024 ? IOV_MAX : 1024;
    iovec vector[batch];
    int next = 0;         // the first piece not yet written whole
    std::size_t skip = 0; // bytes of it already written
    while (next < count) {
        int n = 0;
        std::size_t total = 0;
        for (; n < batch && next + n < count; ++n) {
            const byte_piece& piece = pieces[next + n];
            const std::size_t from = n == 0 ? skip : 0;
            vector[n].iov_base = const_cast<char*>(static_cast<const char*>(piece.bytes) + from);
            vector[n].iov_len = piece.n - from;
            total += vector[n].iov_len;
        }
        const ssize_t k = total == 0 ? 0 : posix_calls.write_vector(static_cast<int>(file), vector, n);
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0 || (k == 0 && total > 0)) {
            *error = k == 0 ? EIO : errno;
            return false;
        }
        std::size_t written = static_cast<std::size_t>(k);
        // Past the pieces written whole, to where the write stopped.
        for (int m = 0; m < n && written >= vector[m].iov_len; ++m) {
            written -= vector[m].iov_len;
            ++next;
            skip = 0;
        }
        skip += written;
    }
    return true;
}

long fs_read(fs_file file, void* bytes, std::size_t n, fs_error* error)
{
    ssize_t k;
    do
        k = posix_calls.read(static_cast<int>(file), bytes, n);
    while (k < 0 && errno == EINTR);
    if (k < 0)
        *error = errno;
    return static_cast<long>(k);
}

bool fs_identify(fs_file file, fs_identity* identity, fs_error* error)
{
    struct stat st;
    if (posix_calls.fstat(static_cast<int>(file), &st) != 0) {
        *error = errno;
        return false;
    }
    *identity = identity_of(st);
    return true;
}

bool fs_close(fs_file file, fs_error* error)
{
    // Even a close that fails releases the descriptor: never retried.
    if (posix_calls.close(static_cast<int>(file)) != 0 && errno != EINTR) {
        *error = errno;
        return false;
    }
    return true;
}

namespace {

// fsync(), retried when a signal interrupts it: 0 or -1.
int sync_file(int fd)
{
    int r;
    do
        r = posix_calls.sync(fd);
    while (r != 0 && errno == EINTR);
    return r;
}

} // namespace

bool fs_sync(fs_file file, fs_error* error)
{
    // fsync(), not fdatasync(): a file just written has a new size, which
    // fdatasync() writes as well, and one compared is clean, which either
    // finds with nothing to write.
    if (sync_file(static_cast<int>(file)) != 0) {
        *error = errno;
        return false;
    }
    return true;
}

// Each move is a change of the directory, which fs_sync_directory puts on
// the disk.
void fs_write_through(bool) {}

bool fs_sync_directory(fs_error* error)
{
    // The directory's own descriptor: its entries, the renames among them,
    // go to the disk (on Linux the file system's journal up to them).
    if (sync_file(directory == AT_FDCWD ? -1 : directory) != 0) {
        *error = errno;
        return false;
    }
    return true;
}

bool fs_set_aside(const char* name, const char* linked, const char* aside, bool* renamed, fs_error* error)
{
    // A hard link first (without AT_SYMLINK_FOLLOW a link at name is itself
    // linked): name keeps its file until the atomic replace, so a reader
    // never finds it missing.  Where none can be made (a file system
    // without hard links, another user's file under protected_hardlinks,
    // too many links), the file itself is renamed, never over a file at
    // aside: never copied, as a copy would be another file, with another
    // owner, mode and times.
    *renamed = false;
    if (posix_calls.link_at(directory, name, directory, linked, 0) == 0)
        return true;
    // A backup name in use is tried again under another; a name gone has
    // nothing to keep.
    if (errno == EEXIST || errno == ENOENT) {
        *error = errno;
        return false;
    }
    if (!fs_put_back(name, aside, error))
        return false;
    *renamed = true;
    return true;
}

bool fs_replace(const char* from, const char* to, fs_error* error)
{
    if (posix_calls.rename_at(directory, from, directory, to) != 0) {
        *error = errno;
        return false;
    }
    return true;
}

bool fs_put_back(const char* from, const char* to, fs_error* error)
{
    if (posix_calls.rename_at_no_replace(directory, from, directory, to) == 0)
        return true;
    if (errno != ENOSYS && errno != EINVAL && errno != ENOTSUP) {
        *error = errno;
        return false;
    }
    // A system or file system without RENAME_NOREPLACE: the name is looked
    // at first, and only a file put there between the two calls is replaced.
    struct stat st;
    const bool there = posix_calls.fstat_at(directory, to, &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (there || errno != ENOENT) {
        *error = there ? EEXIST : errno;
        return false;
    }
    return fs_replace(from, to, error);
}

bool fs_remove(const char* name, fs_error* error)
{
    if (posix_calls.unlink_at(directory, name, 0) != 0) {
        *error = errno;
        return false;
    }
    return true;
}

void fs_remove_now(const char* name)
{
    const int saved = errno;
    ::unlinkat(directory, name, 0);
    errno = saved;
}

bool fs_each_name(void (*visit)(const char* name), fs_error* error)
{
    // A descriptor of its own: the listing moves no position of another.
    const int fd = posix_calls.open_at(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    DIR* listing = fd < 0 ? nullptr : posix_calls.open_listing(fd);
    if (listing == nullptr) {
        *error = errno;
        if (fd >= 0)
            posix_calls.close(fd);
        return false;
    }
    // readdir() ends a listing and fails alike, with a null entry: only a
    // failure sets errno.
    errno = 0;
    while (const struct dirent* entry = posix_calls.read_listing(listing)) {
        visit(entry->d_name);
        errno = 0;
    }
    *error = errno;
    posix_calls.close_listing(listing);
    return *error == 0;
}

bool fs_is_absent(fs_error error) { return error == ENOENT; }

const char* fs_error_text(fs_error error, char* buffer, std::size_t size)
{
    std::snprintf(buffer, size, "%s", std::strerror(static_cast<int>(error)));
    return buffer;
}
