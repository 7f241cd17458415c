// The flat list image: a whole list laid out inside one caller's buffer.
#include "text_reader.hpp"

#include <cstring>

namespace {

using zel::ItemPointer;

constexpr int64_t kPointer = sizeof(ItemPointer);
constexpr int64_t kHeader = sizeof(ZelComputerList);
constexpr int64_t kRecord = sizeof(ZelComputerItem);
static_assert(kRecord == 2 * kPointer);

// The caller's buffer, reached by offsets from its start. Stores go through
// memcpy only: the buffer need not be aligned for the pointers and counts it
// receives.
class ImageWriter {
public:
    ImageWriter(void *buffer, int32_t capacity) noexcept
        : base_(static_cast<unsigned char *>(buffer)), capacity_(capacity) {}

    // Whether the bytes before offset end lie within the capacity; never
    // for a negative capacity.
    bool fits(int64_t end) const noexcept { return end <= capacity_; }

    // The address that offset stands for, as the image's pointers hold it.
    template <class T>
    T *address(int64_t offset) const noexcept
    {
        return reinterpret_cast<T *>(base_ + offset);
    }

    template <class T>
    void store(int64_t offset, const T &value) const noexcept
    {
        std::memcpy(base_ + offset, &value, sizeof value);
    }

    void zero(int64_t offset, int64_t bytes) const noexcept
    {
        std::memset(base_ + offset, 0, static_cast<std::size_t>(bytes));
    }

    // Copies text with its NUL to offset at, points the field at offset
    // field there and moves at past it; false when it does not fit.
    bool put_text(int64_t &at, int64_t field, const char *text) const noexcept
    {
        const auto bytes = static_cast<int64_t>(std::strlen(text)) + 1;
        if (!fits(at + bytes))
            return false;
        std::memcpy(base_ + at, text, static_cast<std::size_t>(bytes));
        store(field, address<char>(at));
        at += bytes;
        return true;
    }

private:
    unsigned char *base_;
    int64_t capacity_;
};

int32_t too_small() noexcept
{
    return zel::fail_with(ERROR_INSUFFICIENT_BUFFER);
}

// A failure after the read: the items go first, then the code is set.
int32_t too_small(zel::ScratchItems &read) noexcept
{
    read.release();
    return too_small();
}

} // namespace

extern "C" {

// The room test, in the three fits() below: H + P(n + 1) + max(4Pn, 2Pn + T)
// bytes for n items whose texts take T bytes.
//
// ZEL_FLAT_IMAGE_BOUND(B) is this test for the most a stream of B bytes can
// give. An item takes at least 4 bytes of the stream (text, TAB, text, line
// end), 3 if the last line lacks its end, so n <= (B + 1) / 4, and at most
// 4096 are kept. An item's texts with their NULs take at most one byte more
// than its line, and only a line without its end gets that byte: a
// 4095-byte piece of a longer line, or the last line, so at most
// (B - 3) / 4095 + 1 of them, and T <= B + (B + 4092) / 4095. Skipped lines,
// extra fields and removed CRs and LFs only lower the need. No stream gives
// more than 4096 pieces of 4095 bytes, so B is taken as at most 16,773,120.
// The bound is what the worst stream of that length needs (the densest
// short lines) up to 4096 items and at the top, and within a few bytes of it
// between.
int32_t ZEL_CALL ZelText2BinComputerList(FILE *stream, void *buffer, int32_t *size)
{
    if (stream == nullptr || buffer == nullptr || size == nullptr)
        return zel::fail_with(ERROR_INVALID_PARAMETER);
    if (static_cast<uint32_t>(*size) < static_cast<uint32_t>(kHeader))
        return too_small();

    ItemPointer scratch[zel::format::kMaxListItems + 1];
    zel::ScratchItems read{scratch, zel::read_items(stream, scratch, zel::format::kMaxListItems)};
    const int64_t n = read.count();

    // The image's parts: header, pointer array with its null entry, records,
    // texts.
    const int64_t array = kHeader;
    const int64_t records = array + kPointer * (n + 1);
    const int64_t texts = records + kRecord * n;
    const ImageWriter image{buffer, *size};

    if (!image.fits(records))
        return too_small(read);
    image.zero(array, records - array);
    image.store(offsetof(ZelComputerList, items), image.address<ItemPointer>(array));
    image.store(offsetof(ZelComputerList, count), static_cast<int32_t>(n));

    // Twice the records' size is asked, not once: callers size their
    // buffers by this rule.
    if (!image.fits(records + 2 * kRecord * n))
        return too_small(read);
    image.zero(records, texts - records);

    int64_t at = texts;
    for (int64_t i = 0; i < n; ++i) {
        const int64_t record = records + kRecord * i;
        image.store(array + kPointer * i, image.address<ZelComputerItem>(record));
        const ZelComputerItem &item = *read.items()[i];
        if (!image.put_text(at, record + offsetof(ZelComputerItem, name), item.name) ||
            !image.put_text(at, record + offsetof(ZelComputerItem, ip), item.ip))
            return too_small(read);
    }
    read.release();
    *size = static_cast<int32_t>(at);
    return 1;
}

} // extern "C"
