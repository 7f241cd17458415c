// The tool's streams on Windows: paths in the ANSI code page and binary
// streams.
#include "platform.hpp"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace zelcomputers {

// The files of an edit are handles, never the C runtime's descriptors,
// and Windows has no file-size signal.
void prepare_process()
{
}

std::filesystem::path system_path(const std::string &path)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()),
                                           nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(), length);
    return std::filesystem::path(wide);
}

bool is_regular(std::FILE *stream)
{
    struct _stat64 status;
    return _fstat64(_fileno(stream), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
}

void set_binary(std::FILE *stream)
{
    _setmode(_fileno(stream), _O_BINARY);
}

} // namespace zelcomputers
