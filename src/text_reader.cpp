// Reading the computer list text file: one "IP<TAB>name" line per item.
#include "text_reader.hpp"

#include <cstring>

namespace zel {
namespace {

constexpr char kFieldSeparator = '\t';

// strtok's rules for the one separator TAB, with the position kept by the
// caller (null once the line is used up), so that readers on several
// threads never share one: skip leading separators, cut the token at the
// next one. No strspn/strcspn: a set of one needs no table, and the cut is
// strchr's vector scan.
char *next_field(char *&cursor) noexcept
{
    if (cursor == nullptr)
        return nullptr;
    char *field = cursor;
    while (*field == kFieldSeparator)
        ++field;
    if (*field == '\0') {
        cursor = nullptr;
        return nullptr;
    }
    char *end = std::strchr(field, kFieldSeparator);
    if (end == nullptr) {
        cursor = nullptr;
    } else {
        *end = '\0';
        cursor = end + 1;
    }
    return field;
}

// Makes an item into *slot from one line (changed in place) when the line
// has two fields; returns whether it did. *slot is written only then.
bool parse_computer_line(char *line, ZelComputerItem **slot) noexcept
{
    ZelChomp(line);
    char *cursor = line;
    char *ip = next_field(cursor);
    if (ip == nullptr)
        return false;
    char *name = next_field(cursor);
    if (name == nullptr)
        return false;
    *slot = ZelCreateComputerItem(name, ip);
    return *slot != nullptr;
}

} // namespace

int32_t read_items(std::FILE *stream, Entry *items, int32_t capacity) noexcept
{
    char line[kLineBufferSize];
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
