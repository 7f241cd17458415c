// Reading the computer list text file: one "IP<TAB>name" line per item.
#include "text_reader.hpp"

#include <cstring>
#include <string_view>

#include "list_format.hpp"

// glibc: the stream's lock taken once for a whole read, and a line that
// the stream holds already taken from its buffer in place, as its line
// reader would take it. Elsewhere fgets, line by line.
#if defined(__GLIBC__)
#define ZEL_GLIBC_STREAM 1
#else
#define ZEL_GLIBC_STREAM 0
#endif

namespace zel {
namespace {

// Copies n bytes from from to to, reading none past from + n. Fields are
// mostly 8 to 32 bytes, which four overlapping 8-byte copies move inline
// with no branch on the length; a call to memcpy would cost more than the
// copy.
inline void copy_bytes(char *to, const char *from, std::size_t n) noexcept
{
    if (n < 8 || n > 32) {
        std::memcpy(to, from, n);
        return;
    }
    const std::size_t second = n < 16 ? n - 8 : 8;
    const std::size_t third = n < 16 ? 0 : n - 16;
    for (const std::size_t at : {std::size_t{0}, second, third, n - 8})
        std::memcpy(to + at, from + at, 8);
}

// A new block from ZelCommon holding text and a NUL: the block ZelStrDup
// makes of it, its length already known. The byte after the text is
// readable (every field is followed by one inside what the reader holds):
// it is copied too, so that more texts take the inline copy, and the NUL
// goes over it.
char *copy_text(std::string_view text) noexcept
{
    auto *copy = static_cast<char *>(ZelAlloc(static_cast<int32_t>(text.size() + 1)));
    if (copy != nullptr) {
        copy_bytes(copy, text.data(), text.size() + 1);
        copy[text.size()] = '\0';
    }
    return copy;
}

// The stream, piece by piece, as fgets into a kLineBufferSize buffer gives
// it: the same bytes taken, the same text seen, NUL bytes included; a read
// error ends the reading like the end of the stream.
class PieceReader {
public:
    explicit PieceReader(std::FILE *stream) noexcept : stream_(stream)
    {
#if ZEL_GLIBC_STREAM
        flockfile(stream_);
#endif
    }
    PieceReader(const PieceReader &) = delete;
    PieceReader &operator=(const PieceReader &) = delete;
    ~PieceReader()
    {
#if ZEL_GLIBC_STREAM
        funlockfile(stream_);
#endif
    }

    // Scans the next piece into scan; false at the end of the stream or
    // on an error.
    bool next(format::Scan &scan) noexcept
    {
#if ZEL_GLIBC_STREAM
        // The bytes the stream has read and not yet given out (the get area
        // that getc_unlocked reads too). When the piece ends among them,
        // fgets would copy it from there and touch nothing else: take it
        // in place. Otherwise fgets itself. A piece of kMaxLineBytes is
        // taken in place only when a byte more is held, so that every field
        // taken in place is followed by a byte the stream holds.
        char *const held = stream_->_IO_read_ptr;
        const std::ptrdiff_t available = stream_->_IO_read_end - held;
        if (available > 0) {
            const bool whole = available > static_cast<std::ptrdiff_t>(format::kMaxLineBytes);
            const char *const bound = held + (whole ? format::kMaxLineBytes : available);
            scan = format::scan_piece(held, bound);
            const char *end = scan.stop;
            if (end < bound && *end != '\n')
                end = static_cast<const char *>(std::memchr(end, '\n', bound - end));
            if (end != nullptr && end < bound) {
                stream_->_IO_read_ptr += end + 1 - held;
                return true;
            }
            if (whole) {
                stream_->_IO_read_ptr = held + format::kMaxLineBytes;
                return true;
            }
        }
#endif
        if (read_line() == nullptr)
            return false;
        scan = format::scan_piece(line_, line_ + format::kLineBufferSize);
        return true;
    }

private:
    // The next piece into line_, as fgets takes it; without the stream's
    // lock where it is held for the whole read.
    char *read_line() noexcept
    {
#if ZEL_GLIBC_STREAM
        return fgets_unlocked(line_, static_cast<int>(format::kLineBufferSize), stream_);
#else
        return std::fgets(line_, static_cast<int>(format::kLineBufferSize), stream_);
#endif
    }

    std::FILE *stream_;
    // Set once: the scan reads whole blocks, past a piece's NUL too.
    char line_[format::kLineBufferSize] = {};
};

} // namespace

int32_t read_items(std::FILE *stream, Entry *items, int32_t capacity) noexcept
{
    PieceReader reader{stream};
    int32_t n = 0;
    for (format::Scan piece; reader.next(piece);) {
        if (n == capacity)
            break; // the piece just read is dropped
        if (piece.fields.name.empty())
            continue; // fewer than two fields: no item, and the entry stays free
        items[n] = make_item(piece.fields.name, piece.fields.ip, copy_text);
        if (items[n] != nullptr)
            ++n;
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

    zel::Entry scratch[zel::kMaxListItems + 1];
    zel::ScratchItems read{scratch, zel::read_items(stream, scratch, zel::kMaxListItems)};
    const int32_t n = read.count();

    zel::Entry *items = zel::alloc_entries(n + 1);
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
