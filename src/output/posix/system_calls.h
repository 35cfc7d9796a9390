// SPDX-License-Identifier: MIT
// The system calls the POSIX file system makes, as a table: the program
// uses the system's own; a test puts its function in a slot to make that
// call fail (or do something first) and puts the system's back after.
#ifndef DSP_INIT_TABLES_POSIX_SYSTEM_CALLS_H
#define DSP_INIT_TABLES_POSIX_SYSTEM_CALLS_H

#include <dirent.h>
#include <sys/stat.h>
#if defined(__linux__)
#include <sys/vfs.h>
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
#include <sys/param.h>
#include <sys/mount.h>
#endif
#include <sys/types.h>
#include <sys/uio.h>
#include <time.h>

struct posix_system_calls {
    int (*open_at)(int directory, const char* name, int flags, mode_t mode);
    int (*close)(int fd);
    ssize_t (*write)(int fd, const void* bytes, size_t n);
    ssize_t (*write_vector)(int fd, const struct iovec* pieces, int count);
    ssize_t (*read)(int fd, void* bytes, size_t n);
    int (*fstat)(int fd, struct stat* st);
    int (*fstat_at)(int directory, const char* name, struct stat* st, int flags);
    int (*link_at)(int from_directory, const char* from, int to_directory, const char* to, int flags);
    int (*rename_at)(int from_directory, const char* from, int to_directory, const char* to);
    // renameat2() with RENAME_NOREPLACE, where the system has it.
    int (*rename_at_no_replace)(int from_directory, const char* from, int to_directory, const char* to);
    int (*unlink_at)(int directory, const char* name, int flags);
    int (*flock)(int fd, int operation);
    // fstatfs(), the file system's kind, where the system has it (else it
    // fails with ENOSYS).
    int (*fstat_fs)(int fd, struct statfs* st);
    DIR* (*open_listing)(int fd);
    struct dirent* (*read_listing)(DIR* listing);
    int (*close_listing)(DIR* listing);
    // fsync(), for a file and for the output directory.
    int (*sync)(int fd);
    // The clock and the pause of the wait for the directory's lock:
    // clock_gettime() (of CLOCK_MONOTONIC) and nanosleep().
    int (*clock_time)(clockid_t clock, struct timespec* now);
    int (*pause)(const struct timespec* length, struct timespec* left);
};

// The table in use; posix_system_calls_default() is the system's own.
extern posix_system_calls posix_calls;
posix_system_calls posix_system_calls_default();

#endif
