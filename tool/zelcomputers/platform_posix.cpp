// The tool's platform on POSIX: descriptors, record locks, owners, modes
// and extended attributes, and signals held back around a rename.
#include "platform.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include "failure.hpp"

namespace zelcomputers {

namespace fs = std::filesystem;

namespace {

int descriptor_of(const OpenFile &file)
{
    return static_cast<int>(file.native());
}

const char *kind_of(mode_t mode)
{
    if (S_ISREG(mode))
        return nullptr;
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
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
    facts.links = status.st_nlink;
    facts.volume = status.st_dev;
    facts.index = status.st_ino;
    facts.size = static_cast<std::uint64_t>(status.st_size);
    facts.modified = nanoseconds(status.st_mtim);
    facts.changed = nanoseconds(status.st_ctim);
    facts.read_only = (status.st_mode & 0222) == 0;
    facts.owner = status.st_uid;
    facts.group = status.st_gid;
    facts.mode = status.st_mode & 07777;
}

int open_descriptor(const fs::path &path, int flags, OpenFile &file)
{
    const int fd = open(path.c_str(), flags | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    file.reset(fd);
    return 0;
}

#ifdef __linux__
// Every extended attribute, the ACL (system.posix_acl_access) among them.
// One the new file has already (a label it was given anyway) is left.
int copy_attributes(int from, int to)
{
    const ssize_t listed = flistxattr(from, nullptr, 0);
    if (listed <= 0)
        return listed < 0 && errno != ENOTSUP ? errno : 0;
    std::vector<char> names(static_cast<std::size_t>(listed));
    const ssize_t length = flistxattr(from, names.data(), names.size());
    if (length < 0)
        return errno;
    std::vector<char> value, present;
    for (std::size_t at = 0; at < static_cast<std::size_t>(length);) {
        const char *name = names.data() + at;
        at += std::strlen(name) + 1;
        const ssize_t size = fgetxattr(from, name, nullptr, 0);
        if (size < 0)
            return errno;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = fgetxattr(from, name, value.data(), value.size());
        if (got < 0)
            return errno;
        value.resize(static_cast<std::size_t>(got));
        present.resize(value.size());
        if (fgetxattr(to, name, present.data(), present.size()) == got && present == value)
            continue;
        if (fsetxattr(to, name, value.data(), value.size(), 0) != 0)
            return errno;
    }
    return 0;
}
#else
int copy_attributes(int, int)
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

std::filesystem::path system_path(const std::string &path)
{
    return std::filesystem::path(path);
}

std::FILE *open_for_reading(const std::string &path)
{
    return std::fopen(path.c_str(), "rb");
}

bool is_regular(std::FILE *stream)
{
    struct stat status;
    return fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode);
}

std::FILE *scratch_stream()
{
    return std::tmpfile();
}

void set_binary(std::FILE *)
{
}

std::string system_reason(int code)
{
    return reason(code);
}

bool is_missing(int code)
{
    return code == ENOENT;
}

bool is_existing(int code)
{
    return code == EEXIST;
}

int facts_of(const fs::path &path, FileFacts &facts)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return errno;
    fill(status, facts);
    return 0;
}

int facts_of(const OpenFile &file, FileFacts &facts)
{
    struct stat status;
    if (fstat(descriptor_of(file), &status) != 0)
        return errno;
    fill(status, facts);
    return 0;
}

int open_to_edit(const fs::path &path, OpenFile &file)
{
    // Not waiting to open a FIFO that took the file's place; what was
    // opened is refused unless it is a regular file, which then reads as
    // any other.
    if (const int error = open_descriptor(path, O_RDWR | O_NONBLOCK, file))
        return error;
    const int flags = fcntl(descriptor_of(file), F_GETFL);
    if (flags < 0 || fcntl(descriptor_of(file), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return errno;
    return 0;
}

int create_to_edit(const fs::path &path, OpenFile &file)
{
    return open_descriptor(path, O_RDWR | O_CREAT | O_EXCL, file);
}

int EditLock::try_take(const fs::path &, const OpenFile &list, bool &taken)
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

// The lock goes with the list's descriptor.
void EditLock::release()
{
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

int make_scratch(const fs::path &folder, OpenFile &file, fs::path &name)
{
    std::string made = (folder / ".zelXXXXXX").native();
    const int fd = mkstemp(made.data());
    if (fd < 0)
        return errno;
    file.reset(fd);
    name = made;
    return 0;
}

int write_all(const OpenFile &file, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t wrote = write(descriptor_of(file), bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return wrote < 0 ? errno : EIO;
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return 0;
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

int keep_the_rest(const OpenFile &original, const FileFacts &facts, const OpenFile &scratch)
{
    // The mode last: an ACL written before it sets the group bits the same.
    if (const int error = copy_attributes(descriptor_of(original), descriptor_of(scratch)))
        return error;
    return fchmod(descriptor_of(scratch), facts.mode) == 0 ? 0 : errno;
}

int replace(const fs::path &from, const fs::path &to, const FileFacts &)
{
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int remove_file(const fs::path &path)
{
    return unlink(path.c_str()) == 0 ? 0 : errno;
}

void sync_folder(const fs::path &folder)
{
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        ::close(fd);
    }
}

namespace {

constexpr int stops[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous_stops[3];
sigset_t held_stops;

extern "C" void on_stop(int signal_number)
{
    const int saved = errno;
    for (const StopGuard::Slot slot : {StopGuard::scratch, StopGuard::created})
        if (const char *name = StopGuard::path_to_remove(slot))
            unlink(name);
    // The handler is reset on entry and the signal not blocked: this
    // ends the process as the signal does.
    raise(signal_number);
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

StopGuard::StopGuard()
{
    struct sigaction action {};
    action.sa_handler = on_stop;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i) {
        sigaction(stops[i], nullptr, &previous_stops[i]);
        // A stop the caller chose to ignore (nohup) stays ignored.
        if (previous_stops[i].sa_handler != SIG_IGN)
            sigaction(stops[i], &action, nullptr);
    }
}

StopGuard::~StopGuard()
{
    forget(scratch);
    forget(created);
    for (int i = 0; i < 3; ++i)
        sigaction(stops[i], &previous_stops[i], nullptr);
}

HoldStops::HoldStops()
{
    const sigset_t set = stop_set();
    sigprocmask(SIG_BLOCK, &set, &held_stops);
}

HoldStops::~HoldStops()
{
    sigprocmask(SIG_SETMASK, &held_stops, nullptr);
}

} // namespace zelcomputers
