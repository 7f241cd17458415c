// The stream, piece by piece, as fgets into a kLineBufferSize buffer gives
// it; a read error ends the reading like the end of the stream.
//
// glibc: the stream's lock is taken once for the whole read, and a piece
// that lies whole in the bytes the stream holds (its get area, which fgets
// reads first too) is copied from there, cut by the list format's piece
// rule, which is fgets's. fgets takes every other piece, so the stream's
// own refills, pushed-back bytes and errors stay its own.
#pragma once

#include "list_format.hpp"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace zel {

class PieceReader {
public:
    explicit PieceReader(std::FILE *stream) noexcept : stream_(stream)
    {
#if defined(__GLIBC__)
        flockfile(stream_);
#endif
    }
    PieceReader(const PieceReader &) = delete;
    PieceReader &operator=(const PieceReader &) = delete;
    ~PieceReader()
    {
#if defined(__GLIBC__)
        funlockfile(stream_);
#endif
    }

    // Reads the next piece into line(), NUL-terminated; false at the end
    // of the stream or on an error.
    bool next() noexcept
    {
        constexpr int size = static_cast<int>(format::kLineBufferSize);
#if defined(__GLIBC__)
        return take_held_piece() || fgets_unlocked(line_, size, stream_) != nullptr;
#else
        return std::fgets(line_, size, stream_) != nullptr;
#endif
    }

    // The buffer that next() fills, every byte of it set, as split_fields
    // asks of a line buffer. It stays the reader's; its text may be changed.
    format::LineBuffer &line() noexcept { return line_; }

private:
#if defined(__GLIBC__)
    bool take_held_piece() noexcept
    {
        const char *const held = stream_->_IO_read_ptr;
        if (held == nullptr || stream_->_IO_read_end <= held)
            return false;
        const std::string_view piece = format::next_piece(
            {held, static_cast<std::size_t>(stream_->_IO_read_end - held)});
        if (piece.back() != '\n' && piece.size() != format::kMaxLineBytes)
            return false; // it goes on past what is held
        std::memcpy(line_, piece.data(), piece.size());
        line_[piece.size()] = '\0';
        stream_->_IO_read_ptr += piece.size();
        return true;
    }
#endif

    std::FILE *stream_;
    format::LineBuffer line_ = {};
};

} // namespace zel
