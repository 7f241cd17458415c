// What a read took and what of it the list does not keep: the bytes the
// library read, recorded as it reads them, surveyed by the list survey
// (list_survey.hpp) that the zelcomputers tool reports from.
#pragma once

#include <pybind11/pybind11.h>

#include "ZelComputerItem.hpp"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace zelpy {

namespace py = pybind11;

// A stream that gives what source gives and keeps a copy of it, so that
// what the library read is known afterwards whatever the source is.
class RecordingStream {
public:
    explicit RecordingStream(std::FILE *source);
    RecordingStream(const RecordingStream &) = delete;
    RecordingStream &operator=(const RecordingStream &) = delete;
    ~RecordingStream();

    std::FILE *get() const noexcept { return stream_; }
    // The bytes the reader took: up to its position, not the read-ahead;
    // of a source larger than the largest file a list keeps whole, only
    // those and one more byte.
    std::string_view taken() const;
    // Moves the source back over what was read ahead of the reader, when
    // it can seek, so that it stands where the reader stopped; done again
    // when the recording goes.
    void hand_back();

private:
    static ssize_t read(void *self, char *buffer, std::size_t size);
    static int tell(void *self, off64_t *offset, int whence);

    static constexpr std::size_t kKeptMost = zel::max_list_file_bytes + 1;

    std::FILE *source_;
    std::string bytes_;
    std::uintmax_t given_ = 0; // bytes_ holds the first of them
    std::FILE *stream_;
    bool handed_back_ = false;
};

// After a read of bytes: with strict, raises ListError naming the first
// line the list does not keep as written; without, issues one ListWarning
// naming it and how many there were. Nothing when every line is kept.
void report_losses(std::string_view bytes, bool strict);

// check's findings of bytes, as Finding tuples.
py::list findings_of(std::string_view bytes);

} // namespace zelpy
