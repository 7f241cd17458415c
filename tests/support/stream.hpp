// A stream made from bytes, for tests of every kind: with the test double
// of ZelCommon or the shipped one.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zeltest {

// A new empty temporary file, open for reading and writing, removed when
// closed.
inline FILE *open_scratch_file()
{
#ifdef _WIN32
    // msvcrt's tmpfile names files from a counter that threads and
    // processes running at once do not share safely.
    char dir[MAX_PATH];
    char path[MAX_PATH];
    if (GetTempPathA(MAX_PATH, dir) == 0 || GetTempFileNameA(dir, "zel", 0, path) == 0)
        return nullptr;
    return std::fopen(path, "w+bD"); // D: deleted when closed
#else
    return std::tmpfile();
#endif
}

// A stream holding exactly the given bytes, NULs and CRs included,
// positioned at its start.
class Stream {
public:
    // buffer, when not 0: the size of the stream's buffer, given before any
    // I/O (a C library may pick its own size when it allocates one).
    explicit Stream(const std::string &bytes, std::size_t buffer = 0)
        : buffer_(buffer), file_(open_scratch_file())
    {
        if (file_ == nullptr)
            ADD_FAILURE() << "cannot make a scratch file";
        else if (buffer != 0 && std::setvbuf(file_, buffer_.data(), _IOFBF, buffer) != 0)
            ADD_FAILURE() << "cannot set the stream's buffer";
        else if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
                 std::fseek(file_, 0, SEEK_SET) != 0)
            ADD_FAILURE() << "cannot write the stream";
    }
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;
    ~Stream()
    {
        if (file_ != nullptr)
            std::fclose(file_);
    }

    operator FILE *() const { return file_; }

    // What is left to read from the current position.
    std::string rest() const
    {
        std::string out;
        for (int c; (c = std::fgetc(file_)) != EOF;)
            out.push_back(static_cast<char>(c));
        return out;
    }

private:
    std::vector<char> buffer_; // outlives the stream, which closes first
    FILE *file_;
};

} // namespace zeltest
