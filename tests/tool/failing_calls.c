/* Loaded into the tool with LD_PRELOAD by the case runner: makes fsync or
 * rename fail (ZEL_FAIL=fsync or rename, with EIO), or makes fsync stall
 * (ZEL_FAIL=stall-fsync, for ZEL_STALL_SECONDS or 30 s) so that a
 * signal or another program finds the tool midway through an edit. Anything else goes to the C library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* The next definition of a call: POSIX gives dlsym's result as an object
 * pointer, which ISO C does not convert to a function pointer. */
static void *next(const char *name)
{
    return dlsym(RTLD_NEXT, name);
}

static int failing(const char *call)
{
    const char *fail = getenv("ZEL_FAIL");
    return fail != NULL && strcmp(fail, call) == 0;
}

int fsync(int fd)
{
    int (*real)(int);
    void *found = next("fsync");
    memcpy(&real, &found, sizeof real);
    if (failing("stall-fsync")) {
        const char *seconds = getenv("ZEL_STALL_SECONDS");
        sleep(seconds != NULL ? (unsigned)atoi(seconds) : 30u);
    }
    if (failing("fsync")) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

int rename(const char *from, const char *to)
{
    int (*real)(const char *, const char *);
    void *found = next("rename");
    memcpy(&real, &found, sizeof real);
    if (failing("rename")) {
        errno = EIO;
        return -1;
    }
    return real(from, to);
}
