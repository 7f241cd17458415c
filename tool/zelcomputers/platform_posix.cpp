// The tool's streams on POSIX.
#include "platform.hpp"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "failure.hpp"
#include "file_system.hpp"

namespace zelcomputers {

// Readies descriptors and signals before main opens anything, then serves read_input, where POSIX
// takes path and stream bytes unchanged.
void prepare_process()
{
    if (zel::file::hold_standard_descriptors() != 0)
        _exit(trouble);
    std::signal(SIGXFSZ, SIG_IGN);
}

std::filesystem::path system_path(const std::string &path)
{
    return std::filesystem::path(path);
}

bool is_regular(std::FILE *stream)
{
    struct stat status;
    // A failed fstat leaves status unset, so its mode is read only after success.
    return fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode);
}

// POSIX streams translate no line ends.
void set_binary(std::FILE *)
{
}

} // namespace zelcomputers
