// SPDX-License-Identifier: MIT
// The file system on POSIX: every call relative to the output directory's
// descriptor (openat, linkat, fstatat, renameat, unlinkat), so a path of any
// length works and a directory renamed during a run redirects nothing.
//
// A run's own files are marked with a shared flock() lock, held on a
// duplicate descriptor until the file is moved or removed.  The system
// releases it when the process dies, however it dies: a file whose lock can
// be taken exclusively belongs to no live run.
#include "output/file_system.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "system_calls.h"

namespace {

int open_at(int directory, const char* name, int flags, mode_t mode)
{
    return ::openat(directory, name, flags, mode);
}

} // namespace

posix_system_calls posix_system_calls_default()
{
    return {open_at,   ::close,  ::write, ::writev, ::read,      ::lseek,   ::fstat,    ::fstatat, ::linkat,
            ::renameat, ::unlinkat, ::flock, ::dup, ::fdopendir, ::readdir, ::closedir, ::kill};
}

posix_system_calls posix_calls = posix_system_calls_default();

namespace {

// The output directory, or the current one until one is opened.
int directory = AT_FDCWD;

// The marks: a locked descriptor per marked name.  Names are the run's
// own, short; a name that does not fit is simply not marked.
struct mark {
    char name[96];
    int fd; // -1 when the slot is free
};
mark marks[24];
bool marks_ready = false;

mark* find_mark(const char* name)
{
    if (!marks_ready) {
        for (mark& m : marks)
            m.fd = -1;
        marks_ready = true;
    }
    for (mark& m : marks)
        if (m.fd >= 0 && std::strcmp(m.name, name) == 0)
            return &m;
    return nullptr;
}

// Keeps a duplicate of fd, whose lock now marks name as this run's.
void keep_mark(const char* name, int fd)
{
    find_mark(name); // makes the table ready
    if (std::strlen(name) >= sizeof marks[0].name)
        return;
    for (mark& m : marks) {
        if (m.fd < 0) {
            m.fd = posix_calls.dup(fd);
            if (m.fd >= 0)
                std::memcpy(m.name, name, std::strlen(name) + 1);
            return;
        }
    }
}

void drop_mark(const char* name)
{
    if (mark* m = find_mark(name)) {
        posix_calls.close(m->fd);
        m->fd = -1;
    }
}

fs_identity identity_of(const struct stat& st)
{
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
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

// Takes a shared lock on fd without waiting.  False only when an exclusive
// lock is held: a run removing what it takes for a leftover.  A file system
// without locks leaves the file unmarked, and no run can prove it abandoned.
bool take_mark(int fd)
{
    int r;
    do
        r = posix_calls.flock(fd, LOCK_SH | LOCK_NB);
    while (r != 0 && errno == EINTR);
    return r == 0 || errno != EWOULDBLOCK;
}

// Opens the regular file at name for reading, without following a link or
// blocking, and only if it is still the file the name held when looked at
// (*st gets its status); -1 for anything else.  Opening anything but a
// regular file could block or act on a device.
int open_regular_as_is(const char* name, struct stat* st)
{
    struct stat opened;
    if (posix_calls.fstat_at(directory, name, st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st->st_mode))
        return -1;
    const int fd = posix_calls.open_at(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
    if (fd >= 0 && (posix_calls.fstat(fd, &opened) != 0 || !(identity_of(opened) == identity_of(*st)))) {
        posix_calls.close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool fs_open_directory(const char* path, fs_error* error)
{
    const int fd = posix_calls.open_at(AT_FDCWD, path ? path : ".",
                                       O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    if (directory != AT_FDCWD)
        posix_calls.close(directory);
    directory = fd;
    return true;
}

void fs_close_directory()
{
    if (directory != AT_FDCWD)
        posix_calls.close(directory);
    directory = AT_FDCWD;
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
    return true;
}

fs_file fs_create(const char* name, bool* taken, fs_error* error)
{
    // O_EXCL never opens an existing file and never follows a link at name.
    const int fd = posix_calls.open_at(directory, name,
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    *taken = false;
    if (fd < 0) {
        *error = errno;
        *taken = errno == EEXIST;
        return fs_no_file;
    }
    // A run cleaning up may have found the new file between its creation
    // and this lock, and removes it: then the name counts as taken.
    struct stat st;
    if (!take_mark(fd) || (posix_calls.fstat(fd, &st) == 0 && st.st_nlink == 0)) {
        posix_calls.close(fd);
        *error = EEXIST;
        *taken = true;
        return fs_no_file;
    }
    keep_mark(name, fd);
    return fd;
}

fs_file fs_open_regular(const char* name, bool follow_link, fs_identity* identity,
                        bool* not_regular, fs_error* error)
{
    *not_regular = false;
    struct stat st;
    // Looked at first, so that a FIFO or a device is never opened at all.
    if (posix_calls.fstat_at(directory, name, &st, follow_link ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        *error = errno;
        return fs_no_file;
    }
    if (!S_ISREG(st.st_mode)) {
        *not_regular = true;
        *error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return fs_no_file;
    }
    // Non-blocking, without following a link unless asked: should the name
    // change in between, the open fails or the check below sees it.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
    const int fd = posix_calls.open_at(directory, name, flags, 0);
    if (fd < 0) {
        *error = errno;
        *not_regular = errno == ELOOP && !follow_link;
        return fs_no_file;
    }
    if (posix_calls.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = errno;
        *not_regular = true;
        posix_calls.close(fd);
        return fs_no_file;
    }
    *identity = identity_of(st);
    return fd;
}

bool fs_write(fs_file file, const void* bytes, std::size_t n, fs_error* error)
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

bool fs_write_pieces(fs_file file, const byte_piece* pieces, int count, fs_error* error)
{
    // As many pieces per call as the system takes (IOV_MAX, at least 16 by
    // POSIX); a call cut short goes on from the byte it stopped at.
    if (count == 1)
        return fs_write(file, pieces[0].bytes, pieces[0].n, error);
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

bool fs_rewind(fs_file file, fs_error* error)
{
    if (posix_calls.seek(static_cast<int>(file), 0, SEEK_SET) == 0)
        return true;
    *error = errno;
    return false;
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

bool fs_link(const char* name, const char* new_name, fs_error* error)
{
    // Without AT_SYMLINK_FOLLOW a link at name is itself linked.
    if (posix_calls.link_at(directory, name, directory, new_name, 0) != 0) {
        *error = errno;
        return false;
    }
    // The mark, on a regular file only.
    struct stat st;
    const int fd = open_regular_as_is(new_name, &st);
    if (fd < 0)
        return true;
    if (take_mark(fd))
        keep_mark(new_name, fd);
    posix_calls.close(fd);
    return true;
}

bool fs_replace(const char* from, const char* to, fs_error* error)
{
    if (posix_calls.rename_at(directory, from, directory, to) != 0) {
        *error = errno;
        return false;
    }
    drop_mark(from); // the file has its final name: no leftover
    return true;
}

bool fs_remove(const char* name, fs_error* error)
{
    const bool removed = posix_calls.unlink_at(directory, name, 0) == 0;
    if (!removed)
        *error = errno;
    if (removed || errno == ENOENT)
        drop_mark(name);
    return removed;
}

void fs_remove_now(const char* name)
{
    const int saved = errno;
    ::unlinkat(directory, name, 0);
    errno = saved;
}

void fs_each_name(void (*visit)(const char* name))
{
    // A descriptor of its own: the listing moves no position of another.
    const int fd = posix_calls.open_at(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    DIR* listing = fd < 0 ? nullptr : posix_calls.open_listing(fd);
    if (listing == nullptr) {
        if (fd >= 0)
            posix_calls.close(fd);
        return;
    }
    while (const struct dirent* entry = posix_calls.read_listing(listing)) {
        bool ascii = true;
        for (const char* c = entry->d_name; *c != '\0'; ++c)
            ascii = ascii && static_cast<unsigned char>(*c) < 0x80;
        if (ascii)
            visit(entry->d_name);
    }
    posix_calls.close_listing(listing);
}

bool fs_remove_if_abandoned(const char* name, long pid)
{
    // A process of that id in this namespace may be the file's maker: left
    // alone, unless it is this very process, which has made nothing yet.
    if (pid != fs_process_id() &&
        (posix_calls.kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM))
        return false;
    struct stat st;
    const int fd = open_regular_as_is(name, &st);
    if (fd < 0)
        return false;
    // The exclusive lock proves that no process holds the file's mark (a
    // process in another PID namespace included); while it is held, the
    // file's maker, if it were still starting, cannot mark it either.
    // The name is looked at once more under the lock: it still names the
    // locked file.
    bool removed = false;
    struct stat now;
    if (posix_calls.flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        posix_calls.fstat_at(directory, name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        identity_of(now) == identity_of(st))
        removed = posix_calls.unlink_at(directory, name, 0) == 0;
    posix_calls.close(fd);
    return removed;
}

long fs_process_id() { return static_cast<long>(getpid()); }

bool fs_is_absent(fs_error error) { return error == ENOENT; }

const char* fs_error_text(fs_error error, char* buffer, std::size_t size)
{
    std::snprintf(buffer, size, "%s", std::strerror(static_cast<int>(error)));
    return buffer;
}
