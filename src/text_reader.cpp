// Reading the computer list text file: one "IP<TAB>name" line per item.
#include "text_reader.hpp"

#include "piece_reader.hpp"

#include <cstring>
#include <optional>

namespace zel {
namespace {

// The item of the piece in line, or null when it has fewer than two fields
// or the item cannot be made: its line end removed by ZelChomp, then its
// fields found by the list format's split, as strtok finds them at "\t",
// and cut out in place.
ZelComputerItem *parse_line(format::LineBuffer &line) noexcept
{
    ZelChomp(line);
    const std::optional<format::Fields> fields = format::split_fields(line);
    if (!fields)
        return nullptr;
    char *const ip = line + (fields->ip.data() - line);
    char *const name = line + (fields->name.data() - line);
    ip[fields->ip.size()] = '\0';
    name[fields->name.size()] = '\0';
    return new_item(name, ip);
}

} // namespace

int32_t read_items(std::FILE *stream, ItemPointer *items, int32_t capacity) noexcept
{
    PieceReader reader{stream};
    int32_t n = 0;
    while (reader.next()) {
        if (n == capacity)
            break; // the piece just read is dropped
        items[n] = parse_line(reader.line());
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
        read.release();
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
