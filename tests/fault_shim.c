/* Faults on demand in a real run of the program, loaded with LD_PRELOAD.
 * DSP_FAULTS lists them, separated by ";", each "<call>@<which>=<fault>":
 *   <call>   rename, open (only calls that create a file) or linkat;
 *   <which>  the calls of it to disturb, counted from 1: "5", "5,6", or "0"
 *            for every call;
 *   <fault>  an errno name (EIO, EPERM), which the call then fails with, or
 *            a signal name (SIGTERM, SIGINT), which the process sends
 *            itself before the call goes ahead.
 * Example: DSP_FAULTS="linkat@0=EPERM;rename@5=EIO" */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

/* Counts this call of the named function; -1 with errno set when it is to
 * fail, else 0 (after sending any signal due). */
static int fault(const char* call, int* count)
{
    const char* spec = getenv("DSP_FAULTS");
    const size_t length = strlen(call);
    ++*count;
    for (const char* p = spec; p != NULL && *p != '\0'; p = strchr(p, ';') ? strchr(p, ';') + 1 : "") {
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
        if (strncmp(q, "SIG", 3) == 0) {
            kill(getpid(), strncmp(q, "SIGTERM", 7) == 0 ? SIGTERM : SIGINT);
            return 0;
        }
        errno = strncmp(q, "EPERM", 5) == 0 ? EPERM : EIO;
        return -1;
    }
    return 0;
}

int rename(const char* from, const char* to)
{
    static int (*real)(const char*, const char*);
    if (real == NULL)
        real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    static int count;
    if (fault("rename", &count) != 0)
        return -1;
    return real(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags)
{
    static int (*real)(int, const char*, int, const char*, int);
    if (real == NULL)
        real = (int (*)(int, const char*, int, const char*, int))dlsym(RTLD_NEXT, "linkat");
    static int count;
    if (fault("linkat", &count) != 0)
        return -1;
    return real(from_dir, from, to_dir, to, flags);
}

/* Only the creation of new files counts: the temporaries and backups. */
static int open_with(const char* symbol, const char* path, int flags, mode_t mode)
{
    static int count;
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, symbol);
    if ((flags & O_CREAT) && fault("open", &count) != 0)
        return -1;
    return real(path, flags, mode);
}

int open(const char* path, int flags, ...)
{
    va_list args;
    mode_t mode = 0;
    va_start(args, flags);
    if (flags & O_CREAT)
        mode = va_arg(args, mode_t);
    va_end(args);
    return open_with("open", path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    mode_t mode = 0;
    va_start(args, flags);
    if (flags & O_CREAT)
        mode = va_arg(args, mode_t);
    va_end(args);
    return open_with("open64", path, flags, mode);
}
