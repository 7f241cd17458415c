// The .NET face's native calls: the C++ header's check of what a list can
// hold and its words for a refusal, its flat-image bound, a list's bytes as
// its file holds them, its write of a list to a file through the file
// transaction (a stop ending its wait for a lock), the reads that tell what
// they drop (the list survey's), and the copy of a list's texts that .NET
// keeps. C ABI, __cdecl; nothing thrown leaves. Built with the library's
// own toolchain, so a FILE* it opens is of the C runtime the library reads.
#include "ZelComputerItem.hpp"
#include "list_survey.hpp"
#include "survey_read.hpp"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#if defined(_WIN32)
#define ZEL_NET_EXPORT extern "C" __declspec(dllexport)
#define ZEL_NET_CALL __cdecl
#else
#define ZEL_NET_EXPORT extern "C" __attribute__((visibility("default")))
#define ZEL_NET_CALL
#endif

namespace {

std::string_view text(const char *bytes, std::int64_t length) noexcept
{
    return bytes == nullptr || length <= 0 ? std::string_view{}
                                           : std::string_view{bytes, static_cast<std::size_t>(length)};
}

// A path of UTF-8 bytes, a NUL inside kept for the header to refuse.
std::filesystem::path path_of(const char *bytes, std::int32_t length)
{
    const std::string_view named = text(bytes, length);
    return std::filesystem::path{std::u8string{named.begin(), named.end()}};
}

// message as much as fits in size bytes, with its NUL.
void copy_message(const char *message, char *to, std::int32_t size) noexcept
{
    if (to == nullptr || size <= 0)
        return;
    const std::size_t length = std::min(std::strlen(message), static_cast<std::size_t>(size) - 1);
    std::memcpy(to, message, length);
    to[length] = '\0';
}

} // namespace

/* zel::check_computer: the refusal (a zel::Refusal) of this IP address and
 * name, for a list of computers_if_new computers they would join as a new
 * one (0 for a rename). */
ZEL_NET_EXPORT std::int32_t ZEL_NET_CALL ZelNetCheckComputer(const char *ip, std::int32_t ip_length,
                                                             const char *name, std::int32_t name_length,
                                                             std::int32_t computers_if_new)
{
    return static_cast<std::int32_t>(zel::check_computer(
        text(ip, ip_length), text(name, name_length),
        computers_if_new < 0 ? 0 : static_cast<std::size_t>(computers_if_new)));
}

/* zel::reason: a refusal in words; "" for none or an unknown code. */
ZEL_NET_EXPORT const char *ZEL_NET_CALL ZelNetReason(std::int32_t refusal)
{
    return zel::reason(static_cast<zel::Refusal>(refusal));
}

/* zel::flat_image_bound of a file of file_bytes bytes; a negative size
 * counts as the largest. */
ZEL_NET_EXPORT std::int64_t ZEL_NET_CALL ZelNetFlatImageBound(std::int64_t file_bytes)
{
    const std::uintmax_t bytes = file_bytes < 0 ? UINTMAX_MAX : static_cast<std::uintmax_t>(file_bytes);
    return static_cast<std::int64_t>(zel::flat_image_bound(bytes));
}

/* The texts of items[from] to items[count - 1], for .NET's copy of them:
 * each item's IP address, then its name, without their NULs, one after
 * another in texts (capacity bytes), and their lengths in lengths[2 * k]
 * and lengths[2 * k + 1] for the k-th item from from. It stops before the
 * first item whose texts do not fit, its lengths set all the same, and
 * returns how many items it copied. A null item or text is empty. One call
 * for many items, with the C library's strlen and memcpy: quicker than
 * .NET's search for each text's NUL and its copy. */
ZEL_NET_EXPORT std::int32_t ZEL_NET_CALL ZelNetCopyTexts(const ZelComputerItem *const *items, std::int32_t from,
                                                         std::int32_t count, char *texts, std::int32_t capacity,
                                                         std::int32_t *lengths)
{
    if (items == nullptr || lengths == nullptr || (texts == nullptr && capacity > 0) || from < 0 || capacity < 0)
        return 0;
    const auto length = [](const char *text) noexcept {
        return text == nullptr ? std::size_t{0} : std::strlen(text);
    };
    std::size_t used = 0;
    std::int32_t i = from;
    for (; i < count; ++i) {
        const ZelComputerItem *const item = items[i];
        const std::size_t ip = item == nullptr ? 0 : length(item->ip);
        const std::size_t name = item == nullptr ? 0 : length(item->name);
        std::int32_t *const at = lengths + 2 * static_cast<std::size_t>(i - from);
        at[0] = static_cast<std::int32_t>(std::min<std::size_t>(ip, INT32_MAX));
        at[1] = static_cast<std::int32_t>(std::min<std::size_t>(name, INT32_MAX));
        if (ip > static_cast<std::size_t>(capacity) - used || name > static_cast<std::size_t>(capacity) - used - ip)
            break;
        if (ip > 0)
            std::memcpy(texts + used, item->ip, ip);
        if (name > 0)
            std::memcpy(texts + used + ip, item->name, name);
        used += ip + name;
    }
    return i - from;
}

namespace {
// Set by ZelNetStopWrites: the writes under way end their wait for a lock.
std::atomic<bool> stop_asked{false};
// ZelNetWriteList's failure for a computer the file would not give back:
// past 1 + the zel::file::Trouble values.
constexpr std::int32_t kComputerRefused = 6;
static_assert(1 + static_cast<std::int32_t>(zel::file::Trouble::changed) < kComputerRefused);
} // namespace

/* Ends the waits for a lock of the writes under way (a stop came), and of
 * those that begin before the next ZelNetWriteList call. */
ZEL_NET_EXPORT void ZEL_NET_CALL ZelNetStopWrites()
{
    stop_asked = true;
}

/* zel::ComputerView::write(path) of list, to a path of path_length UTF-8
 * bytes (a NUL among them refused by the header), its wait for a lock
 * ended by ZelNetStopWrites. 0 once written; else 1 + the
 * zel::file::Trouble, or kComputerRefused for a computer the file would
 * not give back, with the failure's code (errno; on Windows
 * GetLastError's) in *code and its words in message (size bytes, NUL
 * included). */
ZEL_NET_EXPORT std::int32_t ZEL_NET_CALL ZelNetWriteList(const ZelComputerList *list, const char *path,
                                                         std::int32_t path_length, std::int32_t *code,
                                                         char *message, std::int32_t size)
{
    std::int32_t failed = 0;
    int error = 0;
    try {
        if (list == nullptr || path == nullptr)
            throw zel::file::Failure(zel::file::Trouble::system,
                                     std::make_error_code(std::errc::invalid_argument),
                                     "cannot write: no list or no path");
        stop_asked = false;
        zel::ComputerView{*list}.write(path_of(path, path_length), [] { return stop_asked.load(); });
        copy_message("", message, size);
    } catch (const zel::file::Failure &failure) {
        failed = 1 + static_cast<std::int32_t>(failure.trouble);
        error = failure.code().value();
        copy_message(failure.what(), message, size);
    } catch (const zel::RefusedComputer &failure) {
        failed = kComputerRefused;
        error = EINVAL;
        copy_message(failure.what(), message, size);
    } catch (const std::system_error &failure) {
        failed = 1;
        error = failure.code().value();
        copy_message(failure.what(), message, size);
    } catch (const std::bad_alloc &) {
        failed = 1;
        error = ENOMEM;
        copy_message("cannot write: not enough memory", message, size);
    } catch (const std::exception &failure) {
        failed = 1;
        error = EIO;
        copy_message(failure.what(), message, size);
    }
    if (code != nullptr)
        *code = error;
    return failed;
}

/* zel::ComputerView::bytes() of list, the lines its file holds: a block
 * released with ZelNetFreeBytes, its bytes in *data and *size; null when
 * memory ran out. */
ZEL_NET_EXPORT void *ZEL_NET_CALL ZelNetListBytes(const ZelComputerList *list, const char **data,
                                                  std::int64_t *size)
{
    try {
        auto *bytes = new std::string(list == nullptr ? std::string{} : zel::ComputerView{*list}.bytes());
        *data = bytes->data();
        *size = static_cast<std::int64_t>(bytes->size());
        return bytes;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

ZEL_NET_EXPORT void ZEL_NET_CALL ZelNetFreeBytes(void *bytes)
{
    delete static_cast<std::string *>(bytes);
}

/* zel::max_list_file_bytes: the most a read takes of what may never end. */
ZEL_NET_EXPORT std::int64_t ZEL_NET_CALL ZelNetMaxListFileBytes()
{
    return static_cast<std::int64_t>(zel::max_list_file_bytes);
}

/* What ZelNetRead gives. */
struct ZelNetReading {
    std::int64_t lost_lines;      // lines not kept as written
    std::int64_t first_line;      // the first of them; 0 for none
    ZelComputerList *list;        // a list read, the caller's (ZelDeleteComputerList)
    zel::FlatImage *image;        // an image read, the caller's (ZelNetFreeImage)
    const std::byte *image_data;  // its bytes
    std::int32_t image_size;
    std::int32_t category;        // a failure's: kErrno, kLibrary, kMemory
    std::int32_t code;            // its code: errno, or the library's last error
    char kind[16];                // the first lost line's kind, as the survey names it
    char first[2048];             // the first lost line ("line N: ..."), or a failure's words
    char words[2048];             // what a read that keeps the list says of the lost lines
};

namespace {

constexpr std::int32_t kErrno = 1, kLibrary = 2, kMemory = 3;
constexpr std::int32_t kImage = 1, kMayNeverEnd = 2;

void tell(const zel::survey::Losses &losses, ZelNetReading &out)
{
    if (!losses.first)
        return;
    std::string words = zel::survey::at_line(*losses.first);
    copy_message(words.c_str(), out.first, sizeof out.first);
    if (losses.lines > 1)
        words += "; " + zel::survey::lost_lines_words(losses.lines);
    copy_message(words.c_str(), out.words, sizeof out.words);
    copy_message(std::string(zel::survey::info_of(losses.first->kind).name).c_str(), out.kind, sizeof out.kind);
    out.lost_lines = static_cast<std::int64_t>(losses.lines);
    out.first_line = static_cast<std::int64_t>(losses.first->line);
}

} // namespace

/* Reads a list (flags without kImage) or lays out a flat image (kImage) as
 * the C++ survey reads do (zel::survey::read, read_image): the bytes of
 * the file at path (path_length UTF-8 bytes, opened by zel::open_binary;
 * path null for none) or the length bytes at bytes, which with
 * kMayNeverEnd come from a source that may never end, refused (EFBIG) when
 * they are more than zel::max_list_file_bytes. The library reads those
 * bytes, and the survey the very bytes it took: 0, with *out holding what
 * was made and its losses; else 1, with the failure's category, code and
 * words. */
ZEL_NET_EXPORT std::int32_t ZEL_NET_CALL ZelNetRead(const char *path, std::int32_t path_length,
                                                    const char *bytes, std::int64_t length,
                                                    std::int32_t flags, ZelNetReading *out)
{
    if (out == nullptr)
        return 1;
    *out = ZelNetReading{};
    try {
        std::string held;
        std::string_view source = text(bytes, length);
        if (path != nullptr) {
            held = zel::survey::file_bytes(path_of(path, path_length));
            source = held;
        } else if ((flags & kMayNeverEnd) != 0 && source.size() > zel::max_list_file_bytes) {
            throw std::system_error(std::make_error_code(std::errc::file_too_large),
                                    "cannot read the stream: " + zel::survey::past_bound_words());
        }
        if ((flags & kImage) != 0) {
            zel::survey::ImageReading reading = zel::survey::read_image(source);
            auto image = std::make_unique<zel::FlatImage>(std::move(reading.image));
            tell(reading.losses, *out);
            out->image_data = image->data();
            out->image_size = static_cast<std::int32_t>(image->size());
            out->image = image.release();
        } else {
            zel::survey::Reading reading = zel::survey::read(source);
            tell(reading.losses, *out);
            out->list = reading.list.release();
        }
        return 0;
    } catch (const std::system_error &failure) {
        out->category = failure.code().category() == zel::error_category() ? kLibrary : kErrno;
        out->code = failure.code().value();
        copy_message(failure.what(), out->first, sizeof out->first);
    } catch (const std::bad_alloc &) {
        out->category = kMemory;
        copy_message("not enough memory", out->first, sizeof out->first);
    } catch (const std::exception &failure) {
        out->category = kErrno;
        out->code = EIO;
        copy_message(failure.what(), out->first, sizeof out->first);
    }
    return 1;
}

/* Releases an image ZelNetRead made. */
ZEL_NET_EXPORT void ZEL_NET_CALL ZelNetFreeImage(void *image)
{
    delete static_cast<zel::FlatImage *>(image);
}
