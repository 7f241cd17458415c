// The flat image on arbitrary bytes and capacities, in a heap block of
// exactly the capacity: a successful image points only inside the bytes
// it reports and finds what a list read from the same bytes finds; a
// failed call reports 122 and keeps the size and the reserved bytes.
#include "fuzz_support.hpp"

#include <vector>

using namespace zelfuzz;

namespace {

bool inside(const void *p, const unsigned char *begin, const unsigned char *end)
{
    const auto *b = static_cast<const unsigned char *>(p);
    return b >= begin && b < end;
}

// The search for the NUL is limited to the bytes before end, so an unterminated text fails the
// check instead of being read past the image. The start is tested first because room would be
// meaningless for a pointer outside.
bool text_inside(const char *text, const unsigned char *begin, const unsigned char *end)
{
    if (!inside(text, begin, end))
        return false;
    const auto room = static_cast<std::size_t>(end - reinterpret_cast<const unsigned char *>(text));
    return std::memchr(text, '\0', room) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // Capacities from -64 to about 64 KiB, the small ones most often.
    const int32_t capacity = static_cast<int32_t>((data[0] | data[1] << 8) % 8192 * (data[0] & 7)) - 64;
    // The two bytes just used choose the capacity, and the rest are the list file. Bytes 5 and 1
    // make 261, times 5 less 64, so a capacity of 1241; a first byte with its low three bits clear
    // gives -64.
    data += 2;
    size -= 2;

    // A capacity of zero or less still gets a one-byte block, since malloc(0) may return null.
    const std::size_t block = capacity > 0 ? static_cast<std::size_t>(capacity) : 1;
    auto *buffer = static_cast<unsigned char *>(std::malloc(block));
    // A pattern laid over the block's first eight bytes, which the call must leave as they are
    // whether it succeeds or fails. A smaller block has no room for it.
    const unsigned char reserved[8] = {0xFE, 1, 2, 3, 4, 5, 6, 0xEF};
    const bool has_reserved = capacity >= 8;
    if (has_reserved)
        std::memcpy(buffer, reserved, sizeof reserved);

    FILE *stream = open_bytes(data, size);
    int32_t used = capacity;
    // Cleared first, so that a 122 found afterwards was set by this call.
    SetLastError(0);
    const int32_t ok = ZelText2BinComputerList(stream, buffer, &used);
    if (has_reserved)
        ZEL_FUZZ_CHECK(std::memcmp(buffer, reserved, sizeof reserved) == 0);

    if (!ok) {
        ZEL_FUZZ_CHECK(GetLastError() == ERROR_INSUFFICIENT_BUFFER);
        ZEL_FUZZ_CHECK(used == capacity);
    } else {
        ZEL_FUZZ_CHECK(used >= static_cast<int32_t>(sizeof(ZelComputerList)) && used <= capacity);
        const unsigned char *end = buffer + used;
        ZelComputerList image;
        // Only the header is copied; its items pointer still leads into buffer, so the checks
        // below look at the image itself.
        std::memcpy(&image, buffer, sizeof image);
        ZEL_FUZZ_CHECK(reinterpret_cast<unsigned char *>(image.items) == buffer + sizeof image);
        // The slot at index count holds the closing null, so it has to be inside the image as
        // well.
        ZEL_FUZZ_CHECK(inside(image.items + image.count, buffer, end));
        check_well_formed(image);
        for (int32_t i = 0; i < image.count; ++i) {
            ZEL_FUZZ_CHECK(inside(image.items[i], buffer, end));
            ZEL_FUZZ_CHECK(text_inside(image.items[i]->name, buffer, end));
            ZEL_FUZZ_CHECK(text_inside(image.items[i]->ip, buffer, end));
        }

        // Building the image consumed the stream, and the list must be read from the same bytes.
        std::rewind(stream);
        ZelComputerList *list = nullptr;
        ZEL_FUZZ_CHECK(ZelCreateComputerList(stream, &list) == 1);
        ZEL_FUZZ_CHECK(list->count == image.count);
        for (int32_t i = 0; i < list->count; ++i) {
            // Each text is looked up both as an IP address and as a name. Where texts repeat,
            // image and list must still agree on the index.
            for (const char *probe : {list->items[i]->ip, list->items[i]->name}) {
                ZEL_FUZZ_CHECK(ZelFindItem_EqualIP(probe, image.items, image.count) ==
                               ZelFindItem_EqualIP(probe, list->items, list->count));
                ZEL_FUZZ_CHECK(ZelFindItem_Similar(probe, image.items, image.count) ==
                               ZelFindItem_Similar(probe, list->items, list->count));
            }
        }
        ZelDeleteComputerList(&list);
    }
    std::fclose(stream);
    std::free(buffer);
    return 0;
}
