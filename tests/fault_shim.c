/* SPDX-License-Identifier: MIT
 * Faults on demand in a real run of the program, loaded with LD_PRELOAD.
 * DSP_FAULTS lists them, separated by ";", each "<call>@<which>=<fault>":
 *   <call>   rename (renameat), open (openat, only calls that create a
 *            file) or linkat;
 *   <which>  the calls of it to disturb, counted from 1: "5", "5,6", or "0"
 *            for every call;
 *   <fault>  an errno name (EIO, EPERM, EACCES), which the call then fails
 *            with; a signal name (SIGTERM, SIGKILL, SIGRTMIN...:
 *            signal_names.h), which the process sends itself before the
 *            call goes ahead; or, for read,
 *            POKE: another program writes "Z" over the first byte of the
 *            file being read, in place, before the read goes ahead; or
 *            WAIT, nothing but the wait.  A suffix "+<ms>" first waits that
 *            many milliseconds; "+PAUSE" first waits until the test lets
 *            the run go on (pause_until_resumed).
 *   <call>   also read (read), the reads of files compared.
 * Example: DSP_FAULTS="linkat@0=EPERM;rename@5=EIO+1500" */
/* The shim defines openat and openat64, the two symbols a program may
 * call: with 64-bit offsets asked for, the headers would name both openat64. */
#undef _FILE_OFFSET_BITS
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include "signal_names.h"

/* Writes "Z" over the first byte of the file open at fd, through a
 * descriptor of its own, as another program would. */
static void poke(int fd)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const int other = open(path, O_WRONLY);
    if (other >= 0) {
        if (pwrite(other, "Z", 1, 0) != 1)
            abort();
        close(other);
    }
}

/* Says that the process has come to its pause, by making the directory
 * "$DSP_PAUSE.paused", and waits until a file "$DSP_PAUSE.resume" exists,
 * a minute at most (mkdir and access are calls no fault counts). */
static void pause_until_resumed(void)
{
    const char* at = getenv("DSP_PAUSE");
    char paused[4096], resume[4096];
    if (at == NULL || snprintf(paused, sizeof paused, "%s.paused", at) >= (int)sizeof paused ||
        snprintf(resume, sizeof resume, "%s.resume", at) >= (int)sizeof resume || mkdir(paused, 0700) != 0)
        abort();
    const struct timespec moment = {0, 1000000L};
    for (int k = 0; k < 60000 && access(resume, F_OK) != 0; ++k)
        nanosleep(&moment, NULL);
}

/* Counts this call of the named function; -1 with errno set when it is to
 * fail, else 0 (after sending any signal due, or poking fd). */
static int fault(const char* call, int* count, int fd)
{
    const char* faults = getenv("DSP_FAULTS");
    const size_t length = strlen(call);
    ++*count;
    for (const char* p = faults; p != NULL && *p != '\0'; p = strchr(p, ';') ? strchr(p, ';') + 1 : "") {
        if (strncmp(p, call, length) != 0 || p[length] != '@')
            continue;
        const char* q = p + length + 1;
        int hit = 0;
        for (;;) {
            char* end;
            const long n = strtol(q, &end, 10);
            hit |= n == 0 || n == *count;
            if (*end != ',')
                break;
            q = end + 1;
        }
        q = strchr(q, '=');
        if (!hit || q == NULL)
            continue;
        ++q;
        const char* wait = strchr(q, '+');
        if (wait != NULL && (strchr(q, ';') == NULL || wait < strchr(q, ';'))) {
            if (strncmp(wait + 1, "PAUSE", 5) == 0) {
                pause_until_resumed();
            } else {
                const long ms = strtol(wait + 1, NULL, 10);
                const struct timespec pause = {ms / 1000, ms % 1000 * 1000000L};
                nanosleep(&pause, NULL);
            }
        }
        if (strncmp(q, "WAIT", 4) == 0)
            return 0;
        if (strncmp(q, "POKE", 4) == 0) {
            poke(fd);
            return 0;
        }
        if (signal_number(q) != 0) {
            kill(getpid(), signal_number(q));
            return 0;
        }
        errno = strncmp(q, "EPERM", 5) == 0 ? EPERM : strncmp(q, "EACCES", 6) == 0 ? EACCES : EIO;
        return -1;
    }
    return 0;
}

/* The next definition of symbol, stored into *function (a pointer to a
 * function pointer of size bytes): copied, as ISO C converts no object
 * pointer to a function pointer. */
static void next_definition(const char* symbol, void* function, size_t size)
{
    void* found = dlsym(RTLD_NEXT, symbol);
    memcpy(function, &found, size);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to)
{
    static int (*real)(int, const char*, int, const char*);
    static int count;
    if (real == NULL)
        next_definition("renameat", &real, sizeof real);
    if (fault("rename", &count, -1) != 0)
        return -1;
    return real(from_dir, from, to_dir, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags)
{
    static int (*real)(int, const char*, int, const char*, int);
    static int count;
    if (real == NULL)
        next_definition("linkat", &real, sizeof real);
    if (fault("linkat", &count, -1) != 0)
        return -1;
    return real(from_dir, from, to_dir, to, flags);
}

/* Only the creation of new files counts (the temporaries and backups),
 * through openat and openat64 alike. */
static int open_count;

#define OPEN_WITH_FAULTS(symbol)                                                 \
    int symbol(int dir, const char* path, int flags, ...)                        \
    {                                                                            \
        static int (*real)(int, const char*, int, ...);                          \
        va_list args;                                                            \
        mode_t mode = 0;                                                         \
        va_start(args, flags);                                                   \
        if (flags & O_CREAT)                                                     \
            mode = va_arg(args, mode_t);                                         \
        va_end(args);                                                            \
        if (real == NULL)                                                        \
            next_definition(#symbol, &real, sizeof real);                        \
        if ((flags & O_CREAT) && fault("open", &open_count, -1) != 0)                \
            return -1;                                                           \
        return real(dir, path, flags, mode);                                     \
    }

OPEN_WITH_FAULTS(openat)
OPEN_WITH_FAULTS(openat64)

ssize_t read(int fd, void* bytes, size_t n)
{
    static ssize_t (*real)(int, void*, size_t);
    static int count;
    if (real == NULL)
        next_definition("read", &real, sizeof real);
    if (fault("read", &count, fd) != 0)
        return -1;
    return real(fd, bytes, n);
}
