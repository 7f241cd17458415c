// Reading the computer list text file: one "IP<TAB>name" line per item.
#include "text_reader.hpp"

#include <cstring>
#include <optional>
#include <string_view>

#include "list_format.hpp"

namespace zel {
namespace {

// Makes an item into *slot from one line (changed in place) when the line
// has two fields; returns whether it did. *slot is written only then.
bool parse_computer_line(char *line, ZelComputerItem **slot) noexcept
{
    ZelChomp(line);
    const std::optional<format::Fields> fields = format::split_fields(line);
    if (!fields)
        return false;
    // Each field ends at a TAB or at the text's end: cut it there in place,
    // as a tokenizer would, and hand the item its two texts.
    const auto cut = [line](std::string_view field) noexcept {
        char *const start = line + (field.data() - line);
        start[field.size()] = '\0';
        return start;
    };
    char *const ip = cut(fields->ip);
    char *const name = cut(fields->name);
    *slot = ZelCreateComputerItem(name, ip);
    return *slot != nullptr;
}

} // namespace

int32_t read_items(std::FILE *stream, Entry *items, int32_t capacity) noexcept
{
    char line[format::kLineBufferSize];
    int32_t n = 0;
    // A read error ends the reading like the end of the stream.
    while (std::fgets(line, sizeof line, stream) != nullptr) {
        if (n == capacity)
            break; // the line just read is dropped
        if (parse_computer_line(line, &items[n]))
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
