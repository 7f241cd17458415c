// The flat list image laid out in a caller's buffer.
#include "test_support.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zeltest {
namespace {

// The layout, from the pointer width alone: 32-bit pointers give the
// 16-byte header and 4-byte entries, 64-bit ones a 24-byte header.
constexpr std::size_t P = sizeof(void *);
constexpr std::size_t H = P == 4 ? 16 : 24;
constexpr std::size_t kCountAt = P == 4 ? 12 : 16;
constexpr unsigned char kUntouched = 0x77;
// What the double's releases set, where a failure test asks them to: a
// failure must set its code after its last release.
constexpr unsigned int kReleaseCode = 0x0FEE;

// Offsets of the parts in order: header, pointer array, records, texts. For one item "B\tA" with
// 4-byte pointers, the array is at 16, the records at 24 and the texts at 32, and 4 bytes of text
// end the image at 36.
struct Layout {
    std::size_t n;
    std::size_t text_bytes;

    std::size_t array() const { return H; }
    // One entry more than there are items, for the closing null.
    std::size_t records() const { return H + P * (n + 1); }
    std::size_t texts() const { return records() + 2 * P * n; }
    std::size_t used() const { return texts() + text_bytes; }
    // The room test asks twice the records' size.
    std::size_t needed() const { return std::max(used(), records() + 4 * P * n); }
};

Layout layout_of(const Computers &computers)
{
    Layout layout{computers.size(), 0};
    // Each text is counted with its terminator.
    for (const auto &[ip, name] : computers)
        layout.text_bytes += ip.size() + 1 + name.size() + 1;
    return layout;
}

// A buffer of marked bytes, placed at a chosen misalignment, with 8 more
// marked bytes after it that no call may write.
struct Buffer {
    // base is set from storage, so storage must stay declared first. A copied Buffer would have a
    // base that still points into the original.
    explicit Buffer(std::size_t bytes, std::size_t misalign = 0)
        : storage(misalign + bytes + 8, kUntouched), base(storage.data() + misalign), size(bytes) {}
    // Takes in the 8 marked bytes past the end, so comparing snapshots also catches a write beyond
    // the buffer.
    std::vector<unsigned char> snapshot() const { return {base, base + size + 8}; }

    std::vector<unsigned char> storage;
    unsigned char *base;
    std::size_t size;
};

// Copies the bytes because the target may be misaligned. The type of value fixes how many bytes
// are written, which is why callers pass int32_t{3} and a typed null pointer.
template <class T>
void put(std::vector<unsigned char> &bytes, std::size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

struct Result {
    int32_t ok;
    int32_t size;
    unsigned int error;
};

Result lay_out(Stream &stream, unsigned char *buffer, int32_t capacity)
{
    // A known code is set first, so a call that leaves the last error alone can be told from one
    // that sets it.
    SetLastError(kSentinelError);
    // size goes in as the capacity and comes back as the call left it.
    Result r{0, capacity, 0};
    r.ok = ZelText2BinComputerList(stream, buffer, &r.size);
    r.error = GetLastError();
    return r;
}

using FlatImage = ZelTest;

TEST_F(FlatImage, BytesAreExactlyTheLayout)
{
    // The blank line gives no item, the third field is dropped, and leading or doubled TABs count
    // as one separator.
    const std::string input = "10.0.0.1\tgateway\n\n10.0.0.22\tPC-B\textra\n\t1\t\tx\n";
    const Computers computers{{"10.0.0.1", "gateway"}, {"10.0.0.22", "PC-B"}, {"1", "x"}};
    const Layout layout = layout_of(computers);
    if (P == 4) {
        ASSERT_EQ(layout.used(), 20 + 12 * 3 + layout.text_bytes);
    }

    for (std::size_t misalign : {0u, 1u, 3u}) {
        SCOPED_TRACE(misalign);
        // The 64 spare bytes matter for more than the overrun check: with 64-bit pointers this
        // image uses 140 bytes but needs a capacity of 152.
        Buffer buffer{layout.used() + 64, misalign};
        const unsigned char reserved[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        std::memcpy(buffer.base, reserved, sizeof reserved);
        // Taken after the reserved bytes are set and before the call. Whatever is not put into it
        // below must come through unchanged: those 8 bytes, the header's padding, the spare room
        // and the end marks.
        std::vector<unsigned char> expected = buffer.snapshot();

        Stream stream{input};
        const Result r = lay_out(stream, buffer.base, static_cast<int32_t>(layout.used() + 64));
        ASSERT_EQ(r.ok, 1);
        EXPECT_EQ(r.size, static_cast<int32_t>(layout.used()));
        EXPECT_EQ(r.error, kSentinelError);

        unsigned char *const b = buffer.base;
        // Pointers in the image are absolute addresses within this buffer, so an image cannot be
        // moved by copying its bytes.
        put(expected, 8, b + layout.array());
        put(expected, kCountAt, int32_t{3});
        std::size_t text = layout.texts();
        for (std::size_t i = 0; i < computers.size(); ++i) {
            const std::size_t record = layout.records() + 2 * P * i;
            put(expected, layout.array() + P * i, b + record);
            const auto &[ip, name] = computers[i];
            // A record holds the name first and the IP address second, and the texts follow in the
            // same order, the reverse of the input line.
            put(expected, record, b + text);
            std::memcpy(expected.data() + text, name.c_str(), name.size() + 1);
            text += name.size() + 1;
            put(expected, record + P, b + text);
            std::memcpy(expected.data() + text, ip.c_str(), ip.size() + 1);
            text += ip.size() + 1;
        }
        put(expected, layout.array() + P * 3, static_cast<void *>(nullptr));
        EXPECT_EQ(buffer.snapshot(), expected);
    }
}

TEST_F(FlatImage, SucceedsExactlyFromTheNeededCapacity)
{
    const std::string inputs[] = {
        "",
        "B\tA\n",
        "10.0.0.1\tgateway\n10.0.0.2\tPC-B\n",
        "1\ta\n2\tb\n3\tc\n4\td\n", // short texts: the room test decides
        "10.0.0.1\ta-rather-long-host-name.example\n", // long texts decide
    };
    // Then again with releases that set a code of their own: a failure
    // still ends with its own.
    for (const unsigned int release_code : {0u, kReleaseCode}) {
        SCOPED_TRACE(release_code);
        for (const std::string &input : inputs) {
            SCOPED_TRACE(input);
            Computers computers = computers_of(*read_list(input));
            const Layout layout = layout_of(computers);
            const auto needed = static_cast<int32_t>(layout.needed());
            ZelDoubleSetReleaseCode(release_code);
            for (int32_t capacity = -2; capacity <= needed + 2; ++capacity) {
                SCOPED_TRACE(capacity);
                Buffer buffer{static_cast<std::size_t>(std::max(capacity, 0))};
                Stream stream{input};
                const Result r = lay_out(stream, buffer.base, capacity);
                EXPECT_EQ(r.ok, capacity >= needed ? 1 : 0);
                EXPECT_EQ(r.size, r.ok ? static_cast<int32_t>(layout.used()) : capacity);
                if (!r.ok || release_code == 0) {
                    EXPECT_EQ(r.error, r.ok ? kSentinelError : ERROR_INSUFFICIENT_BUFFER);
                }
            }
            ZelDoubleSetReleaseCode(0);
        }
    }
}

struct FixedCase {
    const char *input;
    int32_t capacity;
    int32_t ok;
    int32_t size;
};

// The figures a 32-bit caller relies on.
TEST_F(FlatImage, ThirtyTwoBitFigures)
{
    if (P != 4)
        GTEST_SKIP() << "the 32-bit figures need 32-bit pointers";
    // An empty list takes 16 + 4 = 20 bytes. One item uses 36, yet 36 and 39 are refused, because
    // the room test asks for 40.
    const FixedCase cases[] = {
        {"", 15, 0, 15},   {"", 16, 0, 16},   {"", 19, 0, 19},   {"", 20, 1, 20},
        {"B\tA\n", 36, 0, 36}, {"B\tA\n", 39, 0, 39}, {"B\tA\n", 40, 1, 36},
    };
    for (const FixedCase &c : cases) {
        SCOPED_TRACE(c.capacity);
        Buffer buffer{64};
        Stream stream{c.input};
        const Result r = lay_out(stream, buffer.base, c.capacity);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.size, c.size);
    }
}

TEST_F(FlatImage, TooSmallForTheHeaderReadsNothingAndWritesNothing)
{
    for (int32_t capacity : {0, 1, static_cast<int32_t>(H) - 1}) {
        SCOPED_TRACE(capacity);
        Buffer buffer{64};
        const auto before = buffer.snapshot();
        Stream stream{"1\ta\n"};
        const Result r = lay_out(stream, buffer.base, capacity);
        EXPECT_EQ(r.ok, 0);
        EXPECT_EQ(r.error, ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(buffer.snapshot(), before);
        // The check against the header comes before any reading, so the caller can try again with
        // the same stream and a larger buffer.
        EXPECT_EQ(stream.rest(), "1\ta\n");
    }
}

// From exactly the header's size on, and for every negative capacity, the
// stream is read to its end before the call fails.
TEST_F(FlatImage, FailureAfterReadingLeavesTheStreamAtItsEnd)
{
    const std::string input = "1\ta\n2\tb\n";
    const int32_t too_small_for_the_array = static_cast<int32_t>(H + 2 * P);
    ZelDoubleSetReleaseCode(kReleaseCode);
    for (int32_t capacity : {static_cast<int32_t>(H), too_small_for_the_array, -1, INT32_MIN}) {
        SCOPED_TRACE(capacity);
        Buffer buffer{64};
        const auto before = buffer.snapshot();
        Stream stream{input};
        const Result r = lay_out(stream, buffer.base, capacity);
        EXPECT_EQ(r.ok, 0);
        EXPECT_EQ(r.size, capacity);
        EXPECT_EQ(r.error, ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(buffer.snapshot(), before) << "fails before writing";
        EXPECT_EQ(ZelDoubleLiveBlocks(), 0) << "every item read is released";

        // The stream is at its end: a second call lays out an empty image.
        const Result again = lay_out(stream, buffer.base, 64);
        EXPECT_EQ(again.ok, 1);
        EXPECT_EQ(again.size, static_cast<int32_t>(H + P));
        EXPECT_EQ(reinterpret_cast<ZelComputerList *>(buffer.base)->count, 0);
    }
}

TEST_F(FlatImage, FailureWhileCopyingTextsKeepsReservedAndReleasesAll)
{
    const std::string input = "10.0.0.1\tthe-gateway-of-building-seven\n10.0.0.2\tPC-B\n";
    const Layout layout = layout_of(computers_of(*read_list(input)));
    ASSERT_GT(layout.used(), layout.records() + 4 * P * layout.n) << "texts decide here";
    Buffer buffer{layout.used()};
    std::memset(buffer.base, 0x42, 8);
    Stream stream{input};
    ZelDoubleSetReleaseCode(kReleaseCode);
    const Result r = lay_out(stream, buffer.base, static_cast<int32_t>(layout.used() - 1));
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.error, ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::vector<unsigned char>(buffer.base, buffer.base + 8),
              std::vector<unsigned char>(8, 0x42));
    EXPECT_EQ(ZelDoubleLiveBlocks(), 0);
}

TEST_F(FlatImage, LookupsAgreeWithAListReadFromTheSameInput)
{
    const std::string input =
        "10.0.0.1\tHost01\n10.0.0.1\tdup\nhost01\tother\n10.0.0.01\tPC-A\n"
        "\t\t192.168.1.1\t\tpc-a\textra\nbad line\n10.0.0.9\t10.0.0.1\n";
    const char *probes[] = {"10.0.0.1", "10.0.0.01", "host01", "HOST01", "pc-a",
                            "192.168.1.1", "dup", "10.0.0.9", "absent", ""};
    List list = read_list(input);
    // The image is read through ZelComputerList below, so it needs that type's alignment, which a
    // plain byte array does not promise.
    alignas(ZelComputerList) unsigned char image[1024];
    int32_t size = sizeof image;
    Stream stream{input};
    ASSERT_EQ(ZelText2BinComputerList(stream, image, &size), 1);
    const auto *flat = reinterpret_cast<const ZelComputerList *>(image);
    EXPECT_EQ(computers_of(flat->items, flat->count), computers_of(*list));
    for (const char *probe : probes) {
        SCOPED_TRACE(probe);
        EXPECT_EQ(ZelFindItem_EqualIP(probe, flat->items, flat->count),
                  ZelFindItem_EqualIP(probe, list->items, list->count));
        EXPECT_EQ(ZelFindItem_Similar(probe, flat->items, flat->count),
                  ZelFindItem_Similar(probe, list->items, list->count));
    }
}

// ZEL_FLAT_IMAGE_BOUND stops growing at 4096 pieces of 4095 bytes, the
// most text any stream can give, and stays at the figure the header
// documents for every length from there on: a clamp that let a length past
// that top through would raise it by up to 4 KiB.
TEST(FlatImageBound, StopsAtItsDocumentedMaximum)
{
    constexpr long long kTopLength = 4095LL * 4096;
    // The top length plus, for each of 4096 items, three pointers and one byte, plus the header
    // and the closing null. With 64-bit pointers: 16773120 + 4096 * 25 + 32 = 16875552.
    constexpr long long kMaximum = P == 4 ? 16826388 : 16875552;
    EXPECT_LT(ZEL_FLAT_IMAGE_BOUND(kTopLength - 1), kMaximum);
    // Covers the 8192 lengths after the top one by one, and stops at the first wrong one instead
    // of reporting thousands.
    for (long long bytes = kTopLength; bytes <= kTopLength + 2 * 4095 + 2; ++bytes) {
        if (ZEL_FLAT_IMAGE_BOUND(bytes) != kMaximum) {
            ADD_FAILURE() << bytes << " bytes: " << ZEL_FLAT_IMAGE_BOUND(bytes);
            break;
        }
    }
    // Lengths that a narrower type would spoil: 1LL << 32 cut to 32 bits would be 0 and give a far
    // smaller bound. A negative length must give the maximum as well.
    const long long beyond[] = {1LL << 24, (1LL << 24) + 4095, INT32_MAX, 1LL << 32, -1};
    for (long long bytes : beyond)
        EXPECT_EQ(ZEL_FLAT_IMAGE_BOUND(bytes), kMaximum) << bytes << " bytes";
    // The same through an unsigned 32-bit argument, 4094 bytes above the top length.
    EXPECT_EQ(ZEL_FLAT_IMAGE_BOUND(std::uint32_t{16777214}), kMaximum);
}

TEST_F(FlatImage, HoldsAtMost4096Items)
{
    const std::string input = numbered_lines(0, 4100);
    std::vector<unsigned char> buffer(256 * 1024);
    int32_t size = static_cast<int32_t>(buffer.size());
    Stream stream{input};
    ASSERT_EQ(ZelText2BinComputerList(stream, buffer.data(), &size), 1);
    ZelComputerList header;
    // Copies the header out of the byte buffer; its items pointer still leads into buffer, which
    // must outlive the checks below.
    std::memcpy(&header, buffer.data(), sizeof header);
    EXPECT_EQ(header.count, 4096);
    // The closing null comes after the 4096 items, at index 4096.
    EXPECT_EQ(header.items[4096], nullptr);
    EXPECT_STREQ(header.items[4095]->name, "host4095");
    // The line numbered 4096 is in neither the image nor the rest: one line past the limit is
    // taken from the stream and dropped.
    EXPECT_EQ(stream.rest(), numbered_lines(4097, 4100));
}

} // namespace
} // namespace zeltest
