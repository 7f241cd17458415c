// A file transaction on POSIX: its every step through the descriptors of
// the file's folder and of the file, record locks, owners, ACLs, modes and
// extended attributes, and signals held back around a rename.
#include "file_system.hpp"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif
#ifdef ZEL_FILE_LIBACL
#include <acl/libacl.h>
#include <attr/error_context.h>
#include <attr/libattr.h>
#endif

namespace zel::file {

namespace fs = std::filesystem;

namespace {

int descriptor_of(const OpenFile &file)
{
    return static_cast<int>(file.native());
}

// A folder opened to reach what is in it, not to read it.
#ifdef O_PATH
constexpr int folder_access = O_PATH;
#else
constexpr int folder_access = O_RDONLY;
#endif

struct Kind {
    mode_t type;
    const char *words; // null for a regular file
};

constexpr Kind kinds[] = {
    {S_IFREG, nullptr},
    {S_IFDIR, "a folder"},
    {S_IFIFO, "a FIFO"},
    {S_IFCHR, "a character device"},
    {S_IFBLK, "a block device"},
    {S_IFSOCK, "a socket"},
    {S_IFLNK, "a symbolic link"},
};

const char *kind_of(mode_t mode)
{
    for (const Kind &kind : kinds)
        if ((mode & S_IFMT) == kind.type)
            return kind.words;
    return "not a regular file";
}

std::int64_t nanoseconds(const timespec &time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

void fill(const struct stat &status, FileFacts &facts)
{
    facts = FileFacts{};
    facts.not_regular = kind_of(status.st_mode);
    facts.link = S_ISLNK(status.st_mode);
    facts.links = status.st_nlink;
    facts.volume = status.st_dev;
    facts.index = status.st_ino;
    facts.size = static_cast<std::uint64_t>(status.st_size);
    facts.modified = nanoseconds(status.st_mtim);
    facts.changed = nanoseconds(status.st_ctim);
    facts.read_only = (status.st_mode & 0222) == 0;
    facts.owner = status.st_uid;
    facts.group = status.st_gid;
    facts.permissions = status.st_mode & 07777;
}

// Every descriptor a transaction opens comes through here. None is ever
// 0, 1 or 2 (hold_standard_descriptors keeps them taken; here one that
// another thread closed meanwhile): in a program that runs with those
// closed, a stray write to standard output would land in the list or the
// new file.
int adopt(int fd, OpenFile &file)
{
    if (fd < 0)
        return errno;
    if (fd <= STDERR_FILENO) {
        const int above = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const int error = errno;
        ::close(fd);
        if (above < 0)
            return error;
        fd = above;
    }
    file.reset(fd);
    return 0;
}

// A path's folder and last name; a path ending in a slash names the
// folder itself.
void split(const fs::path &path, fs::path &folder, fs::path &name)
{
    folder = path.parent_path();
    name = path.filename();
    if (name.empty())
        name = ".";
    if (folder.empty())
        folder = ".";
}

// The text of the link that name is in folder.
int link_text(int folder, const fs::path &name, std::string &text)
{
    for (std::size_t size = 256;; size *= 2) {
        text.resize(size);
        const ssize_t got = readlinkat(folder, name.c_str(), text.data(), size);
        if (got < 0)
            return errno;
        if (static_cast<std::size_t>(got) < size) {
            text.resize(static_cast<std::size_t>(got));
            return 0;
        }
    }
}

// A link in a folder that anyone may write to and only owners delete from
// (/tmp) is followed only when it is the caller's or the folder owner's,
// as the kernel's protected_symlinks follows one, whatever that setting:
// else another user's link there could make root edit any file.
int may_follow(int folder, const struct stat &link)
{
    struct stat held;
    if (fstat(folder, &held) != 0)
        return errno;
    const bool shared = (held.st_mode & S_ISVTX) != 0 && (held.st_mode & S_IWOTH) != 0;
    if (shared && link.st_uid != geteuid() && link.st_uid != held.st_uid)
        return EACCES;
    return 0;
}

// The one resolution of a path: its folder opened, then each symbolic
// link that the last name is, followed from the folder it is in. Each
// look-up is in a folder opened before it, never from the path again.
int resolve(const fs::path &path, Place &place)
{
    fs::path folder, name;
    split(path, folder, name);
    OpenFile at;
    if (const int error = adopt(open(folder.c_str(), folder_access | O_DIRECTORY | O_CLOEXEC), at))
        return error;
    std::string link; // the last link followed
    for (int hops = 0;; ++hops) {
        struct stat status;
        if (fstatat(descriptor_of(at), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return errno;
            place.dangling_link = link; // missing: open_list tells it
            break;
        }
        if (!S_ISLNK(status.st_mode))
            break;
        if (hops == 40)
            return ELOOP;
        if (const int error = may_follow(descriptor_of(at), status))
            return error;
        if (const int error = link_text(descriptor_of(at), name, link))
            return error;
        split(link, folder, name);
        OpenFile next;
        const int error = adopt(
            openat(descriptor_of(at), folder.c_str(), folder_access | O_DIRECTORY | O_CLOEXEC), next);
        if (error != 0) {
            if (error == ENOENT)
                place.dangling_link = link;
            return error;
        }
        at = std::move(next);
    }
    place.folder = std::move(at);
    place.name = name;
    return 0;
}

#ifdef ZEL_FILE_LIBACL
// libattr's errors: the first one's errno, the messages left out; and
// the files copied between, for worth_copying (each copy its own, so
// copies on several threads at once stay apart).
struct QuietErrors {
    error_context context{};
    int first = 0;
    int from = -1, to = -1;
    QuietErrors() { context.error = keep_first; }
    static void keep_first(error_context *context, const char *, ...)
    {
        const int error = errno;
        auto *self = reinterpret_cast<QuietErrors *>(context);
        if (self->first == 0)
            self->first = error != 0 ? error : EIO;
    }
};

// What attr_copy_fd copies: what libattr's own check lets through (not
// the ACLs, which perm_copy_fd copies), and of the security labels only
// those the new file does not have already (a label the system gave it
// anyway need not be set, which another user than root may not do).
int worth_copying(const char *name, error_context *context)
{
    if (!attr_copy_check_permissions(name, context))
        return 0;
    if (std::strncmp(name, "security.", 9) != 0)
        return 1;
    const auto *files = reinterpret_cast<const QuietErrors *>(context);
    std::vector<char> value(65536), present(65536);
    const ssize_t size = fgetxattr(files->from, name, value.data(), value.size());
    const ssize_t had = fgetxattr(files->to, name, present.data(), present.size());
    return size < 0 || had != size ||
           std::memcmp(value.data(), present.data(), static_cast<std::size_t>(size)) != 0;
}

// The ACL exactly (the mode's bits where the original has none, which
// removes one the folder's default gave the new file), then the extended
// attributes.
int copy_permissions(int from, int to)
{
    QuietErrors errors;
    errors.from = from;
    errors.to = to;
    if (perm_copy_fd(nullptr, from, nullptr, to, &errors.context) != 0)
        return errors.first != 0 ? errors.first : errno;
    if (attr_copy_fd(nullptr, from, nullptr, to, worth_copying, &errors.context) != 0)
        return errors.first != 0 ? errors.first : errno;
    return 0;
}
#elif defined(__linux__)
// Built without libacl and libattr: a list with an ACL or extended
// attributes, or a new file that the folder gives some (a default ACL),
// is not edited, rather than rewritten with other permissions.
int copy_permissions(int from, int to)
{
    for (const int fd : {from, to}) {
        const ssize_t listed = flistxattr(fd, nullptr, 0);
        if (listed < 0 && errno != ENOTSUP)
            return errno;
        if (listed > 0)
            return ENOTSUP;
    }
    return 0;
}
#else
int copy_permissions(int, int)
{
    return 0;
}
#endif

} // namespace

int OpenFile::close()
{
    if (native_ == closed)
        return 0;
    return ::close(static_cast<int>(release())) == 0 ? 0 : errno;
}

bool copies_acls() noexcept
{
#ifdef ZEL_FILE_LIBACL
    return true;
#else
    return false;
#endif
}

std::string system_reason(int code)
{
    return std::strerror(code);
}

bool is_missing(int code)
{
    return code == ENOENT;
}

bool is_existing(int code)
{
    return code == EEXIST;
}

int facts_of(const OpenFile &file, FileFacts &facts)
{
    struct stat status;
    if (fstat(descriptor_of(file), &status) != 0)
        return errno;
    fill(status, facts);
    return 0;
}

int hold_standard_descriptors()
{
    for (int fd = 0; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        const int made = open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY);
        if (made < 0)
            return errno;
        if (made != fd) // another thread's open took it first
            ::close(made);
    }
    return 0;
}

int locate(const fs::path &path, Place &place)
{
    place.dangling_link.clear();
    return resolve(path, place);
}

int still_leads_to(const fs::path &path, const Place &place, bool &leads)
{
    leads = false;
    Place again;
    if (const int error = resolve(path, again))
        return error == ENOENT || error == ENOTDIR || error == ELOOP ? 0 : error;
    struct stat now, held;
    if (fstat(descriptor_of(again.folder), &now) != 0 || fstat(descriptor_of(place.folder), &held) != 0)
        return errno;
    leads = again.name == place.name && now.st_dev == held.st_dev && now.st_ino == held.st_ino;
    return 0;
}

int facts_of(const Place &place, FileFacts &facts)
{
    struct stat status;
    if (fstatat(descriptor_of(place.folder), place.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    fill(status, facts);
    return 0;
}

int open_node(const Place &place, OpenFile &node)
{
#ifdef O_PATH
    // Without access: a device's driver is not called, a FIFO not waited on.
    const int access = O_PATH;
#else
    const int access = O_RDONLY | O_NONBLOCK | O_NOCTTY;
#endif
    return adopt(openat(descriptor_of(place.folder), place.name.c_str(),
                        access | O_NOFOLLOW | O_CLOEXEC),
                 node);
}

int reopen_to_edit(const Place &place, const OpenFile &node, OpenFile &file)
{
    const int flags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    int error = ENOENT;
#ifdef __linux__
    // The open file itself, its name not looked up again.
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor_of(node));
    error = adopt(open(self.c_str(), flags), file);
#endif
    if (error == ENOENT) // no /proc: the name in the folder, checked by the caller
        error = adopt(openat(descriptor_of(place.folder), place.name.c_str(), flags | O_NOFOLLOW), file);
    if (error != 0)
        return error;
    // Reads wait for data as any file's do.
    const int status = fcntl(descriptor_of(file), F_GETFL);
    if (status < 0 || fcntl(descriptor_of(file), F_SETFL, status & ~O_NONBLOCK) != 0)
        return errno;
    return 0;
}

int create_file(const Place &place, OpenFile &file)
{
    return adopt(openat(descriptor_of(place.folder), place.name.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666),
                 file);
}

int EditLock::take_place(const Place &, bool &taken)
{
    taken = true;
    return 0;
}

int EditLock::take_file(const OpenFile &list, bool &taken)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // A lock of the open file, where Linux has them: no other descriptor's
    // close in this process can drop it.
#ifdef F_OFD_SETLK
    int result = fcntl(descriptor_of(list), F_OFD_SETLK, &lock);
    if (result != 0 && errno == EINVAL)
        result = fcntl(descriptor_of(list), F_SETLK, &lock);
#else
    const int result = fcntl(descriptor_of(list), F_SETLK, &lock);
#endif
    taken = result == 0;
    if (taken || errno == EACCES || errno == EAGAIN)
        return 0;
    return errno;
}

int EditLock::hold_new(const OpenFile &made)
{
    // A second descriptor of the same open file keeps its lock when the
    // first is closed before the rename.
    if (const int error = adopt(fcntl(descriptor_of(made), F_DUPFD_CLOEXEC, STDERR_FILENO + 1), held_))
        return error;
    bool taken = false;
    return take_file(held_, taken);
}

// The list's lock goes with the list's descriptor; a new file's with held_.
void EditLock::release()
{
    held_.close();
}

void pause_briefly()
{
    const timespec pause{0, 10000000};
    nanosleep(&pause, nullptr);
}

int read_some(const OpenFile &file, char *buffer, std::size_t size, std::size_t &got)
{
    for (;;) {
        const ssize_t result = read(descriptor_of(file), buffer, size);
        if (result >= 0) {
            got = static_cast<std::size_t>(result);
            return 0;
        }
        if (errno != EINTR)
            return errno;
    }
}

int make_scratch(const Place &place, OpenFile &file, fs::path &name)
{
    // ".zel" and six letters or digits, as mkstemp makes them, but in the
    // folder opened.
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int tries = 0; tries < 100; ++tries) {
        unsigned char random[6];
        if (getentropy(random, sizeof random) != 0)
            return errno;
        std::string made = ".zel";
        for (const unsigned char byte : random)
            made += letters[byte % (sizeof letters - 1)];
        const int error = adopt(openat(descriptor_of(place.folder), made.c_str(),
                                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                                       0600),
                                file);
        if (error == 0) {
            name = made;
            return 0;
        }
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

int write_all(const OpenFile &file, std::string_view bytes)
{
    // A write past the file-size limit fails with EFBIG: the SIGXFSZ it
    // raises, which would end the process, is held back here and taken
    // away unless it was already waiting.
    sigset_t size_signal, before, waiting;
    sigemptyset(&size_signal);
    sigaddset(&size_signal, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &size_signal, &before);
    sigpending(&waiting);
    const bool was_waiting = sigismember(&waiting, SIGXFSZ) == 1;
    int error = 0;
    while (!bytes.empty()) {
        const ssize_t wrote = write(descriptor_of(file), bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            error = wrote < 0 ? errno : EIO;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    if (error == EFBIG && !was_waiting && sigpending(&waiting) == 0 &&
        sigismember(&waiting, SIGXFSZ) == 1) {
        const timespec now{0, 0};
        sigtimedwait(&size_signal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return error;
}

int sync(const OpenFile &file)
{
    return fsync(descriptor_of(file)) == 0 ? 0 : errno;
}

int keep_owner(const OpenFile &, const FileFacts &original, const OpenFile &scratch)
{
    FileFacts made;
    if (const int error = facts_of(scratch, made))
        return error;
    if (made.owner == original.owner && made.group == original.group)
        return 0;
    return fchown(descriptor_of(scratch), original.owner, original.group) == 0 ? 0 : errno;
}

int keep_permissions(const OpenFile &original, const FileFacts &facts, const OpenFile &scratch)
{
    // The mode last: it sets the set-ID bits, and an ACL's mask is its
    // group bits, the same as the original's.
    if (const int error = copy_permissions(descriptor_of(original), descriptor_of(scratch)))
        return error;
    return fchmod(descriptor_of(scratch), facts.permissions) == 0 ? 0 : errno;
}

int replace(const Place &place, OpenFile &scratch, const fs::path &scratch_name, OpenFile &)
{
    if (const int error = scratch.close())
        return error;
    const int folder = descriptor_of(place.folder);
    return renameat(folder, scratch_name.c_str(), folder, place.name.c_str()) == 0 ? 0 : errno;
}

int remove_file(const Place &place, const fs::path &name)
{
    return unlinkat(descriptor_of(place.folder), name.c_str(), 0) == 0 ? 0 : errno;
}

int sync_folder(const Place &place)
{
    // The folder itself, for reading (an O_PATH descriptor cannot be
    // synced).
    OpenFile folder;
    if (adopt(openat(descriptor_of(place.folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), folder) != 0)
        return 0;
    return fsync(descriptor_of(folder)) == 0 ? 0 : errno;
}

namespace {

constexpr int stops[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous_stops[3];
thread_local sigset_t held_stops;

void remove_registered_files() noexcept
{
    for (int slot = 0; slot < registered_slots; ++slot) {
        std::intptr_t folder = -1;
        if (const char *name = registered_name(slot, folder))
            unlinkat(static_cast<int>(folder), name, 0);
    }
}

extern "C" void on_stop(int signal_number, siginfo_t *info, void *context)
{
    const int saved = errno;
    int at = 0;
    while (at < 2 && stops[at] != signal_number)
        ++at;
    const struct sigaction &before = previous_stops[at];
    if (before.sa_flags & SA_SIGINFO) {
        before.sa_sigaction(signal_number, info, context);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(signal_number);
    } else {
        // The default ends the process: the files go first, then the
        // signal, not blocked in its handler, ends it as it would have.
        remove_registered_files();
        signal(signal_number, SIG_DFL);
        raise(signal_number);
    }
    errno = saved;
}

sigset_t stop_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int stop : stops)
        sigaddset(&set, stop);
    return set;
}

} // namespace

void remove_registered() noexcept
{
    remove_registered_files();
}

void install_stop_handlers()
{
    struct sigaction action {};
    action.sa_sigaction = on_stop;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i) {
        sigaction(stops[i], nullptr, &previous_stops[i]);
        // A stop the caller chose to ignore (nohup) stays ignored.
        if (previous_stops[i].sa_handler != SIG_IGN)
            sigaction(stops[i], &action, nullptr);
    }
}

void restore_stop_handlers()
{
    for (int i = 0; i < 3; ++i)
        sigaction(stops[i], &previous_stops[i], nullptr);
}

HoldStops::HoldStops()
{
    const sigset_t set = stop_set();
    pthread_sigmask(SIG_BLOCK, &set, &held_stops);
}

HoldStops::~HoldStops()
{
    pthread_sigmask(SIG_SETMASK, &held_stops, nullptr);
}

} // namespace zel::file
