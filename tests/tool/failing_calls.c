/* Loaded into the tool with LD_PRELOAD by the case runner.
 *
 * ZEL_FAIL=fsync or rename makes that call fail with EIO (rename: rename,
 * renameat and renameat2); ZEL_FAIL=folder-fsync makes an fsync of a
 * folder after a rename fail so; ZEL_FAIL=acl makes an fsetxattr of an
 * ACL (system.posix_acl_access) fail so; ZEL_FAIL=emfile makes every open
 * after the first fsync fail with EMFILE, as when the process is out of
 * descriptors; ZEL_FAIL=stall-fsync makes fsync
 * wait ZEL_STALL_SECONDS (or 30 s) first, so that a signal or another
 * program finds the tool midway through an edit.
 *
 * ZEL_SWAP="CALL ACTION A [B][; CALL ACTION A [B]...]" plays another user
 * who changes the tool's folders under it: right before the first call
 * of that kind (each step once, in its own turn), ACTION is done to the
 * paths A and B, relative to the tool's current folder. CALL is fsync,
 * rename (any of the three), lock (fcntl taking a record lock),
 * write-open (any open or openat for writing), create (any that may
 * create, O_CREAT), list-open (an open or
 * openat of a name ending in ZEL_SWAP_NAME) or list-read (a read of a
 * file whose name ends so: the C library reads other files first, and so
 * may the heap). Before a rename, an A or B written {from} is the name
 * renamed from (the new file's, relative to the folder renamed in).
 * ACTION is exchange
 * A B (renameat2 RENAME_EXCHANGE), move A B, link A B (a symbolic link B
 * to A), hardlink A B, chmod OCTAL A, move-in A (A moved to the very name
 * the call is about to open, taken from the current folder: a name in a
 * folder the tool opened there), move-out A (that name moved back to A),
 * signal TERM (or INT, HUP: sent to the tool itself), or other-device A
 * (from then on, fstat of a descriptor opened at A afterwards gives
 * another device, as if A were swapped for a folder of the same inode
 * number on another file system).
 *
 * ZEL_PAUSE_MARK and ZEL_PAUSE_UNTIL (two paths) hold the tool at the
 * fsync of a folder after its rename, before it checks that the name
 * leads to the file it wrote: it makes the file ZEL_PAUSE_MARK, then
 * waits until the file ZEL_PAUSE_UNTIL exists (30 s at most; it says so
 * when it gives up). ZEL_REACHED (a path) makes that file once a record
 * lock the tool asks for is refused, or once it has renamed a file: an
 * edit started while another is held so has either found that one's lock
 * or got past every lock there was.
 *
 * Whatever it is asked, an open for writing that gives anything but a
 * regular file ends the process at once with status 86: a device, FIFO
 * or socket must never be opened so, swapped in or not.
 *
 * Anything else goes to the C library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

/* The next definition of a call: POSIX gives dlsym's result as an object
 * pointer, which ISO C does not convert to a function pointer. */
#define REAL(type, name, ...)                                                                      \
    type(*real) __VA_ARGS__;                                                                       \
    {                                                                                              \
        void *found = dlsym(RTLD_NEXT, name);                                                      \
        memcpy(&real, &found, sizeof real);                                                        \
    }

static int failing(const char *call)
{
    const char *fail = getenv("ZEL_FAIL");
    return fail != NULL && strcmp(fail, call) == 0;
}

/* ---- the swaps */

static int steps_done;

/* The STEP-th step of ZEL_SWAP (from 0) into its four words; 0 if none. */
static int step(int number, char words[4][512])
{
    const char *at = getenv("ZEL_SWAP");
    for (int n = 0; at != NULL && n < number; ++n) {
        at = strchr(at, ';');
        at = at != NULL ? at + 1 : NULL;
    }
    if (at == NULL)
        return 0;
    memset(words, 0, 4 * 512);
    for (int w = 0; w < 4; ++w) {
        while (*at == ' ')
            ++at;
        size_t length = strcspn(at, " ;");
        if (length >= 512)
            length = 511;
        memcpy(words[w], at, length);
        at += length;
    }
    return words[0][0] != '\0';
}

static char moved_in[4096]; /* the name move-in moved to */
static dev_t other_device;  /* other-device: A's device and inode */
static ino_t other_inode;
static int other_device_set;

static void act(char words[4][512], const char *path)
{
    for (int w = 2; w < 4; ++w)
        if (strcmp(words[w], "{from}") == 0 && path != NULL)
            snprintf(words[w], 512, "%s", path);
    int done = -1;
    if (strcmp(words[1], "exchange") == 0)
        done = (int)syscall(SYS_renameat2, AT_FDCWD, words[2], AT_FDCWD, words[3], 2 /* RENAME_EXCHANGE */);
    else if (strcmp(words[1], "move") == 0)
        done = (int)syscall(SYS_renameat2, AT_FDCWD, words[2], AT_FDCWD, words[3], 0);
    else if (strcmp(words[1], "link") == 0)
        done = symlink(words[2], words[3]);
    else if (strcmp(words[1], "hardlink") == 0)
        done = link(words[2], words[3]);
    else if (strcmp(words[1], "chmod") == 0)
        done = chmod(words[3], (mode_t)strtoul(words[2], NULL, 8));
    else if (strcmp(words[1], "move-in") == 0 && path != NULL) {
        snprintf(moved_in, sizeof moved_in, "%s", path);
        done = (int)syscall(SYS_renameat2, AT_FDCWD, words[2], AT_FDCWD, moved_in, 0);
    } else if (strcmp(words[1], "move-out") == 0 && moved_in[0] != '\0')
        done = (int)syscall(SYS_renameat2, AT_FDCWD, moved_in, AT_FDCWD, words[2], 0);
    else if (strcmp(words[1], "signal") == 0)
        done = kill(getpid(), strcmp(words[2], "INT") == 0   ? SIGINT
                              : strcmp(words[2], "HUP") == 0 ? SIGHUP
                                                             : SIGTERM);
    else if (strcmp(words[1], "other-device") == 0) {
        struct stat status;
        done = stat(words[2], &status);
        other_device = status.st_dev;
        other_inode = status.st_ino;
        other_device_set = done == 0;
    }
    if (done != 0) {
        fprintf(stderr, "failing_calls: cannot %s %s %s\n", words[1], words[2], words[3]);
        _exit(87);
    }
}

static int names_the_list(const char *path)
{
    const char *name = getenv("ZEL_SWAP_NAME");
    const size_t size = path != NULL ? strlen(path) : 0, want = name != NULL ? strlen(name) : 0;
    return name != NULL && want > 0 && size >= want && strcmp(path + size - want, name) == 0;
}

static int open_creates; /* the open about to be made has O_CREAT */

/* Before a call of kind call, of path or on descriptor fd: the next
 * steps, while they are for that kind. */
static void before(const char *call, const char *path, int fd)
{
    char words[4][512];
    const int saved = errno;
    while (step(steps_done, words)) {
        int now = strcmp(words[0], call) == 0;
        if (!now && strcmp(words[0], "create") == 0)
            now = open_creates && strcmp(call, "write-open") == 0;
        if (!now && strcmp(words[0], "list-open") == 0)
            now = names_the_list(path);
        if (!now && strcmp(words[0], "list-read") == 0 && strcmp(call, "read") == 0) {
            char link[64], target[4096];
            snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
            const ssize_t got = readlink(link, target, sizeof target - 1);
            target[got > 0 ? got : 0] = '\0';
            now = names_the_list(target);
        }
        if (!now)
            break;
        ++steps_done;
        act(words, path);
    }
    errno = saved;
}

/* ---- the pause after a rename, and the mark of a lock reached */

/* An empty regular file at path (nothing if it is there). */
static void make_mark(const char *path)
{
    const int saved = errno;
    REAL(int, "open", (const char *, int, ...));
    const int fd = real(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        fprintf(stderr, "failing_calls: cannot make %s\n", path);
        _exit(87);
    }
    close(fd);
    errno = saved;
}

static void pause_until_reached(void)
{
    static int paused;
    const char *mark = getenv("ZEL_PAUSE_MARK"), *until = getenv("ZEL_PAUSE_UNTIL");
    if (paused || mark == NULL || until == NULL)
        return;
    paused = 1;
    make_mark(mark);
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (access(until, F_OK) == 0)
            return;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec >= 30) {
            fprintf(stderr, "failing_calls: waited 30 s for %s\n", until);
            return;
        }
        const struct timespec moment = {0, 1000000};
        nanosleep(&moment, NULL);
    }
}

static void reached(void)
{
    const char *path = getenv("ZEL_REACHED");
    if (path != NULL && *path != '\0')
        make_mark(path);
}

/* ---- the calls */

static int writes(int flags)
{
    return (flags & O_ACCMODE) != O_RDONLY;
}

/* Descriptors opened at other-device's A after that step. */
static char on_other_device[4096];

/* Notes a descriptor of other-device's A; and an open for writing must
 * have given a regular file. */
static int synced; /* an fsync was called */

static int checked(int fd, int flags)
{
    struct stat status;
    if (fd >= 0 && synced && failing("emfile")) {
        close(fd);
        errno = EMFILE;
        return -1;
    }
    if (fd >= 0 && fd < (int)sizeof on_other_device) {
        on_other_device[fd] = 0;
        on_other_device[fd] = other_device_set && fstat(fd, &status) == 0 &&
                              status.st_dev == other_device && status.st_ino == other_inode;
    }
    if (fd >= 0 && writes(flags) && (flags & O_PATH) == 0 && fstat(fd, &status) == 0 &&
        !S_ISREG(status.st_mode)) {
        static const char message[] = "failing_calls: a file that is not regular opened for writing\n";
        if (write(2, message, sizeof message - 1) < 0) {
        }
        _exit(86);
    }
    return fd;
}

static mode_t mode_of(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, int) : 0;
}

#define OPEN(name)                                                                                 \
    int name(const char *path, int flags, ...)                                                     \
    {                                                                                              \
        va_list arguments;                                                                         \
        va_start(arguments, flags);                                                                \
        const mode_t mode = mode_of(flags, arguments);                                             \
        va_end(arguments);                                                                         \
        open_creates = (flags & O_CREAT) != 0;                                                     \
        before(writes(flags) ? "write-open" : "", path, -1);                                       \
        REAL(int, #name, (const char *, int, ...));                                                \
        return checked(real(path, flags, mode), flags);                                            \
    }
#define OPENAT(name)                                                                               \
    int name(int folder, const char *path, int flags, ...)                                         \
    {                                                                                              \
        va_list arguments;                                                                         \
        va_start(arguments, flags);                                                                \
        const mode_t mode = mode_of(flags, arguments);                                             \
        va_end(arguments);                                                                         \
        open_creates = (flags & O_CREAT) != 0;                                                     \
        before(writes(flags) ? "write-open" : "", path, -1);                                       \
        REAL(int, #name, (int, const char *, int, ...));                                           \
        return checked(real(folder, path, flags, mode), flags);                                    \
    }
OPEN(open)
OPEN(open64)
OPENAT(openat)
OPENAT(openat64)

/* What _FORTIFY_SOURCE calls for flags it cannot see at compile time. */
#define OPEN_2(name)                                                                               \
    int name(const char *path, int flags)                                                          \
    {                                                                                              \
        open_creates = (flags & O_CREAT) != 0;                                                     \
        before(writes(flags) ? "write-open" : "", path, -1);                                       \
        REAL(int, #name, (const char *, int));                                                     \
        return checked(real(path, flags), flags);                                                  \
    }
#define OPENAT_2(name)                                                                             \
    int name(int folder, const char *path, int flags)                                              \
    {                                                                                              \
        open_creates = (flags & O_CREAT) != 0;                                                     \
        before(writes(flags) ? "write-open" : "", path, -1);                                       \
        REAL(int, #name, (int, const char *, int));                                                \
        return checked(real(folder, path, flags), flags);                                          \
    }
OPEN_2(__open_2)
OPEN_2(__open64_2)
OPENAT_2(__openat_2)
OPENAT_2(__openat64_2)

ssize_t read(int fd, void *buffer, size_t size)
{
    before("read", NULL, fd);
    REAL(ssize_t, "read", (int, void *, size_t));
    return real(fd, buffer, size);
}

/* fcntl's third argument is an int or a pointer: passed on as the C
 * library's own wrapper takes it. */
#define FCNTL(name)                                                                                \
    int name(int fd, int command, ...)                                                             \
    {                                                                                              \
        va_list arguments;                                                                         \
        va_start(arguments, command);                                                              \
        void *argument = va_arg(arguments, void *);                                                \
        va_end(arguments);                                                                         \
        if (command == F_SETLK || command == F_SETLKW || command == F_OFD_SETLK ||                 \
            command == F_OFD_SETLKW)                                                               \
            before("lock", NULL, fd);                                                              \
        REAL(int, #name, (int, int, ...));                                                         \
        const int result = real(fd, command, argument);                                            \
        if (result != 0 && (errno == EACCES || errno == EAGAIN) &&                                 \
            (command == F_SETLK || command == F_OFD_SETLK))                                        \
            reached();                                                                             \
        return result;                                                                             \
    }
FCNTL(fcntl)
FCNTL(fcntl64)

static int renamed; /* a rename has been made */

int fsync(int fd)
{
    before("fsync", NULL, fd);
    REAL(int, "fsync", (int));
    synced = 1;
    struct stat status;
    const int folder_after_rename = renamed && fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
    if (failing("folder-fsync") && folder_after_rename) {
        errno = EIO;
        return -1;
    }
    if (folder_after_rename)
        pause_until_reached();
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

static int done_rename(int result)
{
    renamed = renamed || result == 0;
    if (result == 0)
        reached();
    return result;
}

static int failed_rename(void)
{
    errno = EIO;
    return -1;
}

int rename(const char *from, const char *to)
{
    before("rename", from, -1);
    REAL(int, "rename", (const char *, const char *));
    return failing("rename") ? failed_rename() : done_rename(real(from, to));
}

int renameat(int from_folder, const char *from, int to_folder, const char *to)
{
    before("rename", from, -1);
    REAL(int, "renameat", (int, const char *, int, const char *));
    return failing("rename") ? failed_rename() : done_rename(real(from_folder, from, to_folder, to));
}

int renameat2(int from_folder, const char *from, int to_folder, const char *to, unsigned flags)
{
    before("rename", from, -1);
    REAL(int, "renameat2", (int, const char *, int, const char *, unsigned));
    return failing("rename") ? failed_rename()
                             : done_rename(real(from_folder, from, to_folder, to, flags));
}

int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags)
{
    REAL(int, "fsetxattr", (int, const char *, const void *, size_t, int));
    if (failing("acl") && strcmp(name, "system.posix_acl_access") == 0) {
        errno = EIO;
        return -1;
    }
    return real(fd, name, value, size, flags);
}

/* other-device's descriptors give another device. */
static int other_device_of(int fd, int result, dev_t *device)
{
    if (result == 0 && fd >= 0 && fd < (int)sizeof on_other_device && on_other_device[fd])
        *device ^= 1;
    return result;
}

int fstat(int fd, struct stat *status)
{
    REAL(int, "fstat", (int, struct stat *));
    return other_device_of(fd, real(fd, status), &status->st_dev);
}

int fstat64(int fd, struct stat64 *status)
{
    REAL(int, "fstat64", (int, struct stat64 *));
    return other_device_of(fd, real(fd, status), &status->st_dev);
}

#if defined(__GLIBC__)
/* ThreadSanitizer's fstat calls glibc's older entry points, not fstat. */
int __fxstat(int version, int fd, struct stat *status);
int __fxstat64(int version, int fd, struct stat64 *status);

int __fxstat(int version, int fd, struct stat *status)
{
    REAL(int, "__fxstat", (int, int, struct stat *));
    return other_device_of(fd, real(version, fd, status), &status->st_dev);
}

int __fxstat64(int version, int fd, struct stat64 *status)
{
    REAL(int, "__fxstat64", (int, int, struct stat64 *));
    return other_device_of(fd, real(version, fd, status), &status->st_dev);
}
#endif
