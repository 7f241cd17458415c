// The flat list image: a whole list laid out inside one caller's buffer.
#include "internal.hpp"

#include <cstring>

namespace {

using Entry = ZelComputerItem *;

constexpr int64_t kPointer = sizeof(Entry);
constexpr int64_t kHeader = sizeof(ZelComputerList);
constexpr int64_t kRecord = sizeof(ZelComputerItem);
static_assert(kRecord == 2 * kPointer);

// Stores through memcpy only: the caller's buffer need not be aligned for
// the pointers and counts it receives.
class ImageWriter {
public:
    // The cursor starts after the header; a negative capacity leaves a
    // negative room, which fails every room check.
    ImageWriter(void *base, int32_t capacity) noexcept
        : base_(static_cast<unsigned char *>(base)), room_(int64_t{capacity} - kHeader) {}

    bool has_room(int64_t bytes) const noexcept { return room_ >= bytes; }
    unsigned char *take(int64_t bytes) noexcept
    {
        unsigned char *at = base_ + cursor_;
        cursor_ += bytes;
        room_ -= bytes;
        return at;
    }
    unsigned char *at(int64_t offset) const noexcept { return base_ + offset; }
    int64_t used() const noexcept { return cursor_; }

    template <class T>
    void store(int64_t offset, const T &value) const noexcept
    {
        std::memcpy(base_ + offset, &value, sizeof value);
    }

    // Copies text with its NUL to the cursor and points the field at
    // record_field there; false when it does not fit.
    bool put_text(const char *text, int64_t record_field) noexcept
    {
        const auto bytes = static_cast<int64_t>(std::strlen(text)) + 1;
        if (!has_room(bytes))
            return false;
        auto *copy = reinterpret_cast<char *>(take(bytes));
        std::memcpy(copy, text, static_cast<std::size_t>(bytes));
        store(record_field, copy);
        return true;
    }

private:
    unsigned char *base_;
    int64_t room_;
    int64_t cursor_ = kHeader;
};

int32_t too_small() noexcept
{
    return zel::fail_with(ERROR_INSUFFICIENT_BUFFER);
}

} // namespace

extern "C" {

int32_t ZEL_CALL ZelText2BinComputerList(FILE *stream, void *buffer, int32_t *size)
{
    if (stream == nullptr || buffer == nullptr || size == nullptr)
        return zel::fail_with(ERROR_INVALID_PARAMETER);
    if (static_cast<uint32_t>(*size) < static_cast<uint32_t>(kHeader))
        return too_small();

    ZelComputerItem *scratch[zel::kMaxListItems + 1];
    const zel::ScratchItems read{scratch, zel::read_items(stream, scratch, zel::kMaxListItems)};
    const int64_t n = read.count();

    ImageWriter image{buffer, *size};

    const int64_t array_bytes = kPointer * (n + 1);
    if (!image.has_room(array_bytes))
        return too_small();
    const int64_t array = image.used();
    std::memset(image.take(array_bytes), 0, static_cast<std::size_t>(array_bytes));
    image.store(offsetof(ZelComputerList, items), reinterpret_cast<Entry *>(image.at(array)));
    image.store(offsetof(ZelComputerList, count), static_cast<int32_t>(n));

    // Twice the records' size is asked, not once: callers size their
    // buffers by this rule.
    if (!image.has_room(2 * kRecord * n))
        return too_small();
    const int64_t records = image.used();
    std::memset(image.take(kRecord * n), 0, static_cast<std::size_t>(kRecord * n));

    for (int64_t i = 0; i < n; ++i) {
        const int64_t record = records + kRecord * i;
        image.store(array + kPointer * i, reinterpret_cast<Entry>(image.at(record)));
        const ZelComputerItem &item = *read.items()[i];
        if (!image.put_text(item.name, record + offsetof(ZelComputerItem, name)) ||
            !image.put_text(item.ip, record + offsetof(ZelComputerItem, ip)))
            return too_small();
    }
    *size = static_cast<int32_t>(image.used());
    return 1;
}

} // extern "C"
