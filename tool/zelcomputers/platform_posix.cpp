// The tool's streams on POSIX.
#include "platform.hpp"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "failure.hpp"

namespace zelcomputers {

void prepare_process()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free descriptor: this one, as the lower ones are open.
        if (open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY) != fd)
            _exit(trouble);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

std::filesystem::path system_path(const std::string &path)
{
    return std::filesystem::path(path);
}

bool is_regular(std::FILE *stream)
{
    struct stat status;
    return fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode);
}

void set_binary(std::FILE *)
{
}

} // namespace zelcomputers
