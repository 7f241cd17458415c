// Reading the computer list text file: one "IP<TAB>name" line per item.
#include "text_reader.hpp"

#include <cstring>
#include <string_view>

namespace zel {
namespace {

// The stream, piece by piece, as fgets into a kLineBufferSize buffer gives
// it; a read error ends the reading like the end of the stream. glibc: the
// stream's lock taken once for the whole read rather than once a piece.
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

    // The next piece, in a writable buffer that stays the reader's; null at
    // the end of the stream or on an error.
    char *next() noexcept
    {
        constexpr int size = static_cast<int>(format::kLineBufferSize);
#if defined(__GLIBC__)
        return fgets_unlocked(line_, size, stream_);
#else
        return std::fgets(line_, size, stream_);
#endif
    }

private:
    std::FILE *stream_;
    format::LineBuffer line_;
};

// The item of one piece, or null when it has fewer than two fields or the
// item cannot be made: the line end removed by ZelChomp, the fields cut
// out in place as strtok cuts them, and the item made of them.
ZelComputerItem *parse_line(char *line) noexcept
{
    const std::optional<format::Fields> fields = format::split_fields(format::chomp_line(line));
    if (!fields)
        return nullptr;
    // Each field ends at a TAB or at the text's NUL, inside line.
    const_cast<char *>(fields->ip.data())[fields->ip.size()] = '\0';
    const_cast<char *>(fields->name.data())[fields->name.size()] = '\0';
    return ZelCreateComputerItem(fields->name.data(), fields->ip.data());
}

} // namespace

int32_t read_items(std::FILE *stream, Entry *items, int32_t capacity) noexcept
{
    PieceReader reader{stream};
    int32_t n = 0;
    while (char *line = reader.next()) {
        if (n == capacity)
            break; // the piece just read is dropped
        items[n] = parse_line(line);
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

    zel::Entry scratch[zel::format::kMaxListItems + 1];
    zel::ScratchItems read{scratch, zel::read_items(stream, scratch, zel::format::kMaxListItems)};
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
