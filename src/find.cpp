// Looking items up by IP address, or by IP address or name.
#include "internal.hpp"

#include <cstring>

namespace {

// Folds A to Z only, whatever the locale, as _stricmp does in the C locale.
constexpr unsigned char fold(unsigned char c) noexcept
{
    return static_cast<unsigned char>(static_cast<unsigned char>(c - 'A') < 26u ? c + 0x20u : c);
}

static_assert(fold('A') == 'a' && fold('Z') == 'z' && fold('a') == 'a');
static_assert(fold('@') == '@' && fold('[') == '[' && fold(0xC9) == 0xC9);

bool equal_ignoring_ascii_case(const char *a, const char *b) noexcept
{
    for (;; ++a, ++b) {
        const auto ca = fold(static_cast<unsigned char>(*a));
        if (ca != fold(static_cast<unsigned char>(*b)))
            return false;
        if (ca == '\0')
            return true;
    }
}

bool ip_equals(const ZelComputerItem &item, const char *text) noexcept
{
    return item.ip != nullptr && std::strcmp(item.ip, text) == 0;
}

bool name_matches(const ZelComputerItem &item, const char *text) noexcept
{
    return item.name != nullptr && equal_ignoring_ascii_case(item.name, text);
}

// Index of the first non-null entry that passes test, or -1.
template <class Test>
int32_t find_first(const char *text, ZelComputerItem *const *items, int32_t count,
                   Test test) noexcept
{
    if (text == nullptr || items == nullptr)
        return -1;
    for (int32_t i = 0; i < count; ++i)
        if (items[i] != nullptr && test(*items[i], text))
            return i;
    return -1;
}

} // namespace

extern "C" {

int32_t ZEL_CALL ZelFindItem_EqualIP(const char *ip, ZelComputerItem *const *items,
                                     int32_t count)
{
    return find_first(ip, items, count, ip_equals);
}

int32_t ZEL_CALL ZelFindItem_Similar(const char *text, ZelComputerItem *const *items,
                                     int32_t count)
{
    return find_first(text, items, count, [](const ZelComputerItem &item, const char *t) {
        return ip_equals(item, t) || name_matches(item, t);
    });
}

} // extern "C"
