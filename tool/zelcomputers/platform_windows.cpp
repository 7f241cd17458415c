// The tool's streams on Windows: paths in the ANSI code page, binary
// streams, and a temporary file where the user may write.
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

std::FILE *scratch_stream()
{
    // The C library's tmpfile writes to the root of the current drive,
    // which a user may not write to.
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"zel", 0, name) == 0) {
        errno = EACCES;
        return nullptr;
    }
    // D: deleted when closed.
    std::FILE *stream = _wfopen(name, L"w+bD");
    if (stream == nullptr)
        DeleteFileW(name);
    return stream;
}

void set_binary(std::FILE *stream)
{
    _setmode(_fileno(stream), _O_BINARY);
}

} // namespace zelcomputers
