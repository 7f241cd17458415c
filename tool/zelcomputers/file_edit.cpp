#include "file_edit.hpp"

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

#include "failure.hpp"
#include "platform.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelcomputers {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string &path, const std::string &why)
{
    throw Failure{trouble, "cannot write '" + path + "': " + why};
}

// The file to replace: a link's target, so the link stays a link.
fs::path target_of(const std::string &path)
{
    const fs::path given = system_path(path);
    std::error_code error;
    if (fs::is_symlink(given, error)) {
        fs::path target = fs::canonical(given, error);
        if (error)
            fail(path, error.message());
        return target;
    }
    return given;
}

#ifdef _WIN32
int close_descriptor(int fd) { return _close(fd); }

std::string system_reason(DWORD code)
{
    return std::system_category().message(static_cast<int>(code));
}
#else
int close_descriptor(int fd) { return close(fd); }
#endif

// Removes the scratch file unless it has become the list.
struct Scratch {
    fs::path name;
    int fd = -1;
    ~Scratch()
    {
        if (fd >= 0)
            close_descriptor(fd);
        std::error_code ignored;
        if (!name.empty())
            fs::remove(name, ignored);
    }
};

} // namespace

void replace_file(const std::string &path, std::string_view bytes)
{
    const fs::path target = target_of(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const fs::path::string_type dot(1, '.');
    const fs::path::string_type stem = dot + target.filename().native() + dot;
    Scratch scratch;

#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        fail(path, system_reason(GetLastError()));
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; scratch.fd < 0; ++attempt) {
        wchar_t suffix[16];
        swprintf(suffix, 16, L"%08x.tmp", static_cast<unsigned>(random()));
        const std::wstring name = (folder / (stem + suffix)).native();
        scratch.fd = _wopen(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                            _S_IREAD | _S_IWRITE);
        if (scratch.fd >= 0)
            scratch.name = name;
        else if (errno != EEXIST || attempt == 100)
            fail(path, "cannot make a file in its folder: " + reason(errno));
    }
    for (std::size_t done = 0; done < bytes.size();) {
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
        const int wrote = _write(scratch.fd, bytes.data() + done, chunk);
        if (wrote <= 0)
            fail(path, reason(errno));
        done += static_cast<std::size_t>(wrote);
    }
    if (_commit(scratch.fd) != 0)
        fail(path, reason(errno));
    if (close_descriptor(std::exchange(scratch.fd, -1)) != 0)
        fail(path, reason(errno));
    // The attributes Windows has for permission bits; read-only goes on
    // after the replacement, which Windows refuses over a read-only file
    // (Wine does not).
    const DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    SetFileAttributesW(scratch.name.c_str(), kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept);
    if (!MoveFileExW(scratch.name.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail(path, system_reason(GetLastError()));
    scratch.name.clear();
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(target.c_str(), kept | FILE_ATTRIBUTE_READONLY);
#else
    struct stat status;
    if (stat(target.c_str(), &status) != 0)
        fail(path, reason(errno));
    std::string name = (folder / (stem + "XXXXXX")).native();
    scratch.fd = mkstemp(name.data());
    if (scratch.fd < 0)
        fail(path, "cannot make a file in its folder: " + reason(errno));
    scratch.name = name;
    // Owner first: changing it may clear the set-ID bits set after.
    if (fchown(scratch.fd, status.st_uid, status.st_gid) != 0 && errno != EPERM)
        fail(path, reason(errno));
    if (fchmod(scratch.fd, status.st_mode & 07777) != 0)
        fail(path, reason(errno));
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = write(scratch.fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            fail(path, reason(wrote < 0 ? errno : EIO));
        done += static_cast<std::size_t>(wrote);
    }
    if (fsync(scratch.fd) != 0)
        fail(path, reason(errno));
    if (close_descriptor(std::exchange(scratch.fd, -1)) != 0)
        fail(path, reason(errno));
    if (rename(scratch.name.c_str(), target.c_str()) != 0)
        fail(path, reason(errno));
    scratch.name.clear();
    // The rename itself reaches the disk with the folder.
    const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (folder_fd >= 0) {
        fsync(folder_fd);
        close(folder_fd);
    }
#endif
}

} // namespace zelcomputers
