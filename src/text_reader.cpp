// Reading the computer list text file: one "IP<TAB>name" line per item.
#include "text_reader.hpp"

#include "field_scan.hpp"

#include <cstring>
#include <string_view>

namespace zel {
namespace {

// The stream, piece by piece, as fgets into a kLineBufferSize buffer gives
// it; a read error ends the reading like the end of the stream.
//
// glibc: the stream's lock is taken once for the whole read, and a piece
// that lies whole in the bytes the stream holds (its get area, which fgets
// reads first too) is copied from there as fgets would copy it: up to and
// with its first LF, or kMaxLineBytes bytes without one. fgets takes every
// other piece, so the stream's own refills, pushed-back bytes and errors
// stay its own.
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

    // The next piece, NUL-terminated in a writable buffer that stays the
    // reader's; null at the end of the stream or on an error.
    char *next() noexcept
    {
        constexpr int size = static_cast<int>(format::kLineBufferSize);
#if defined(__GLIBC__)
        if (take_held_piece())
            return line_;
        return fgets_unlocked(line_, size, stream_);
#else
        return std::fgets(line_, size, stream_);
#endif
    }

    // The end of the buffer that next() fills; every byte before it is set.
    const char *bound() const noexcept { return line_ + sizeof line_; }

private:
#if defined(__GLIBC__)
    bool take_held_piece() noexcept
    {
        const char *const held = stream_->_IO_read_ptr;
        if (held == nullptr || stream_->_IO_read_end <= held)
            return false;
        const auto available = static_cast<std::size_t>(stream_->_IO_read_end - held);
        const std::size_t window = available < format::kMaxLineBytes ? available
                                                                     : format::kMaxLineBytes;
        const auto *lf = static_cast<const char *>(std::memchr(held, '\n', window));
        const std::size_t piece = lf != nullptr                        ? lf + 1 - held
                                  : window == format::kMaxLineBytes ? window
                                                                      : 0;
        if (piece == 0)
            return false; // it goes on past what is held
        std::memcpy(line_, held, piece);
        line_[piece] = '\0';
        stream_->_IO_read_ptr += piece;
        return true;
    }
#endif

    std::FILE *stream_;
    // Set once: field_end reads whole blocks, past a piece's NUL too.
    format::LineBuffer line_ = {};
};

// The item of the piece in line, or null when it has fewer than two fields
// or the item cannot be made: its line end removed by ZelChomp, then its
// fields cut out in place as strtok cuts them at "\t", up to the NUL that
// ZelChomp left, wherever that is.
ZelComputerItem *parse_line(char *line, const char *bound) noexcept
{
    ZelChomp(line);
    char *at = line;
    while (*at == format::kFieldSeparator)
        ++at;
    char *const ip = at;
    at = scan::field_end(at, bound);
    if (*at == '\0')
        return nullptr;
    *at++ = '\0';
    while (*at == format::kFieldSeparator)
        ++at;
    if (*at == '\0')
        return nullptr;
    char *const name = at;
    *scan::field_end(at, bound) = '\0';
    return new_item(name, ip);
}

} // namespace

int32_t read_items(std::FILE *stream, ItemPointer *items, int32_t capacity) noexcept
{
    PieceReader reader{stream};
    int32_t n = 0;
    while (char *line = reader.next()) {
        if (n == capacity)
            break; // the piece just read is dropped
        items[n] = parse_line(line, reader.bound());
        if (items[n] != nullptr)
            ++n; // else the entry stays free for the next line
    }
    return n;
}

} // namespace zel

extern "C" {

int32_t ZEL_CALL ZelCreateComputerItemArray(FILE *stream, ZelComputerItem **items,
                                            int32_t *count)
{
    if (stream == nullptr || items == nullptr || count == nullptr || *count < 0)
        return zel::fail_with(ERROR_INVALID_PARAMETER);
    std::memset(items, 0, zel::array_bytes(*count));
    *count = zel::read_items(stream, items, *count);
    return 1;
}

int32_t ZEL_CALL ZelCreateComputerList(FILE *stream, ZelComputerList **slot)
{
    if (stream == nullptr || slot == nullptr)
        return zel::fail_with(ERROR_INVALID_PARAMETER);

    // Stored at once: on failure the caller's variable ends up null.
    *slot = static_cast<ZelComputerList *>(ZelAlloc(sizeof(ZelComputerList)));
    if (*slot == nullptr)
        return 0;

    zel::ItemPointer scratch[zel::format::kMaxListItems + 1];
    zel::ScratchItems read{scratch, zel::read_items(stream, scratch, zel::format::kMaxListItems)};
    const int32_t n = read.count();

    zel::ItemPointer *items = zel::alloc_entries(n + 1);
    if (items == nullptr) {
        zel::free_and_clear(*slot);
        return 0;
    }
    std::memcpy(items, scratch, zel::array_bytes(n));
    items[n] = nullptr;
    read.hand_over();

    (*slot)->items = items;
    (*slot)->count = n;
    return 1;
}

} // extern "C"
