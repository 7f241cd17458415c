// The .NET face's native calls: the C++ header's check of what a list can
// hold and its words for a refusal, its flat-image bound, its bound of what
// a read takes of a source that may never end, and its write of a list to
// a file through the file transaction; and the copy of a list's texts that
// .NET keeps. C ABI, __cdecl; nothing thrown leaves.
#include "ZelComputerItem.hpp"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <exception>
#include <string>

#if defined(_WIN32)
#define ZEL_NET_EXPORT extern "C" __declspec(dllexport)
#define ZEL_NET_CALL __cdecl
#else
#define ZEL_NET_EXPORT extern "C" __attribute__((visibility("default")))
#define ZEL_NET_CALL
#endif

namespace {

std::string_view text(const char *bytes, std::int32_t length) noexcept
{
    return bytes == nullptr || length <= 0 ? std::string_view{}
                                           : std::string_view{bytes, static_cast<std::size_t>(length)};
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

/* zel::max_list_file_bytes: the most a read takes of what may never end. */
ZEL_NET_EXPORT std::int64_t ZEL_NET_CALL ZelNetMaxListFileBytes()
{
    return static_cast<std::int64_t>(zel::max_list_file_bytes);
}

/* zel::list_source of opened, a stream just opened on path (UTF-8 bytes,
 * NUL terminated), which stays the caller's: opened itself to read, or a
 * new stream of a copy of what it holds (the caller's to close too), and in
 * *bytes the most it yields; else null, with errno's code in *code and the
 * failure's words in message (size bytes, NUL included). */
ZEL_NET_EXPORT std::FILE *ZEL_NET_CALL ZelNetListSource(std::FILE *opened, const char *path,
                                                        std::int64_t *bytes, std::int32_t *code,
                                                        char *message, std::int32_t size)
{
    int error = 0;
    try {
        const std::string name{path == nullptr ? "" : path};
        zel::ListSource source =
            zel::list_source(opened, std::filesystem::path{std::u8string{name.begin(), name.end()}});
        if (bytes != nullptr)
            *bytes = static_cast<std::int64_t>(source.bytes);
        copy_message("", message, size);
        if (code != nullptr)
            *code = 0;
        source.copy.release();
        return source.stream;
    } catch (const std::system_error &failure) {
        error = failure.code().value();
        copy_message(failure.what(), message, size);
    } catch (const std::bad_alloc &) {
        error = ENOMEM;
        copy_message("not enough memory", message, size);
    } catch (const std::exception &failure) {
        error = EIO;
        copy_message(failure.what(), message, size);
    }
    if (code != nullptr)
        *code = error;
    return nullptr;
}

namespace {
// Set by ZelNetStopWrites: the writes under way end their wait for a lock.
std::atomic<bool> stop_asked{false};
} // namespace

/* Ends the waits for a lock of the writes under way (a stop came), and of
 * those that begin before the next ZelNetWriteList call. */
ZEL_NET_EXPORT void ZEL_NET_CALL ZelNetStopWrites()
{
    stop_asked = true;
}

/* zel::ComputerView::write(path) of list, to a path of UTF-8 bytes (NUL
 * terminated). 0 once written; else 1 + the zel::file::Trouble, with the
 * failure's code (errno; on Windows GetLastError's) in *code and its words
 * in message (size bytes, NUL included). */
ZEL_NET_EXPORT std::int32_t ZEL_NET_CALL ZelNetWriteList(const ZelComputerList *list, const char *path,
                                                         std::int32_t *code, char *message,
                                                         std::int32_t size)
{
    std::int32_t failed = 0;
    int error = 0;
    try {
        if (list == nullptr || path == nullptr)
            throw zel::file::Failure(zel::file::Trouble::system,
                                     std::make_error_code(std::errc::invalid_argument),
                                     "cannot write: no list or no path");
        const std::string bytes{path};
        stop_asked = false;
        zel::ComputerView{*list}.write(std::filesystem::path{std::u8string{bytes.begin(), bytes.end()}},
                                       [] { return stop_asked.load(); });
        copy_message("", message, size);
    } catch (const zel::file::Failure &failure) {
        failed = 1 + static_cast<std::int32_t>(failure.trouble);
        error = failure.code().value();
        copy_message(failure.what(), message, size);
    } catch (const zel::RefusedComputer &failure) {
        failed = 1;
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
