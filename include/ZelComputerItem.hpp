/*
 * ZelComputerItem.hpp - the C++ interface: the lists of ZelComputerItem.h
 * as values that release themselves, failures as exceptions. Header-only
 * (C++17 or later) but for write(path) (convention 7); it calls the C
 * functions and adds nothing to the library.
 *
 *     #include "ZelComputerItem.hpp"
 *     #include <cstdio>
 *     #include <iostream>
 *
 *     int main() try {
 *         auto list = zel::ComputerList::read("computers.txt");
 *         if (auto at = list.find("pc-a"))         // IP address or name
 *             std::cout << list[*at] << '\n';      // IP, TAB, name
 *         list.add("backup", "192.168.1.21");      // add, or rename
 *         list.remove_ip("10.0.0.5");
 *         list.write(stdout);                      // as the file holds it
 *         return 0;
 *     } catch (const std::system_error &failure) {
 *         std::cerr << failure.what() << '\n';
 *         return 2;
 *     }
 *
 * Conventions
 *
 * 1. Failures throw std::system_error, but for add's refusal of a text a
 *    list file cannot hold (zel::RefusedComputer, a std::invalid_argument
 *    naming the reason). A C call's failure carries its
 *    last-error code in zel::error_category(): 8, 87 and 122 compare equal
 *    to std::errc::not_enough_memory, invalid_argument and no_buffer_space.
 *    A file that cannot be opened or read, and a stream that cannot be read
 *    or written, carry errno (std::generic_category()); a file names its
 *    path in what(). Memory of C++'s own throws std::bad_alloc.
 * 2. A call that throws leaves the list as it was (a stream stays where
 *    reading stopped). Reading, a list or a flat image, gives every
 *    computer of the stream or throws: a stream whose error indicator is
 *    set afterwards (ferror), and a line whose item cannot be made, which
 *    the C reader skips, fail the whole read.
 * 3. Calls that can fail clear the thread's last-error code (and, around a
 *    stream, errno) first, so the code they find afterwards is their own.
 * 4. Texts are passed as zel::Text: a NUL-terminated const char * (or
 *    null), a std::string, or a std::string_view, which need not end in
 *    NUL (it is copied for the C call). A null text, and one with a NUL
 *    byte inside, finds nothing in the lookups and fails the removals and
 *    a null one add (87); add refuses what check_computer refuses.
 * 5. zel::Computer and zel::ComputerView view the list's own items and
 *    texts: valid until the list changes or goes away.
 * 6. A ComputerList that owns no list (moved from, released, or made from a
 *    null pointer) reads as empty; add gives it a new list.
 * 7. Link ZelCommon as well: ComputerList() takes its record from there.
 *    The installed CMake target and zelcomputeritem.pc bring it along.
 *    write(path) alone is compiled code: a program that calls it links
 *    ZelComputerItem::FileTransaction too (ZelFileTransaction.hpp).
 *
 * What a read drops. ComputerList::read gives what ZelCreateComputerList
 * gives and says nothing of the lines it does not keep as written (longer
 * than ZEL_MAX_LINE_BYTES, past the ZEL_MAX_LIST_ITEMS-th computer, holding
 * a NUL). The list survey says which: the one that zelcomputers check and
 * the Python module report from, a compiled library beside this header
 * (C++20), not part of it, which keeps this header the C calls alone. The
 * CMake package's ZelComputerItem::ListSurvey links it, and
 * <zelcomputeritem/survey_read.hpp> offers zel::survey::read(bytes) and
 * read_file(path), each the list with its losses (the first such line and
 * how many), read_image(bytes), a flat image with its losses, and
 * read_strict(bytes) and read_file_strict(path), which throw
 * zel::survey::ListError (a std::invalid_argument naming the first such
 * line) instead:
 *
 *     const auto reading = zel::survey::read_file("computers.txt");
 *     if (reading.losses.first)
 *         std::cerr << zel::survey::at_line(*reading.losses.first) << '\n';
 */
#ifndef ZEL_COMPUTER_ITEM_HPP
#define ZEL_COMPUTER_ITEM_HPP

#include "ZelCommon.h"
#include "ZelComputerItem.h"
#include "ZelFileTransaction.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include <sys/stat.h> /* fstat: whether a list file is a regular one */

namespace zel {

/* The category of the library's last-error codes. */
inline const std::error_category &error_category() noexcept;

/* One computer of a list: views of its two texts. == and != compare both
 * texts byte for byte. */
struct Computer {
    std::string_view name;
    std::string_view ip;

    friend bool operator==(const Computer &a, const Computer &b) noexcept
    {
        return a.name == b.name && a.ip == b.ip;
    }
    friend bool operator!=(const Computer &a, const Computer &b) noexcept { return !(a == b); }
};

/* A text argument, made for the one call it is passed to: a NUL-terminated
 * const char * (or null), a std::string, or a std::string_view, which is
 * copied to give the C call its NUL. */
class Text {
public:
    Text(const char *text) noexcept
        : bytes_(text == nullptr ? std::string_view{} : std::string_view{text}), c_str_(text)
    {
    }
    Text(const std::string &text) noexcept
        : bytes_(text), c_str_(whole(text.c_str(), text.size()))
    {
    }
    Text(std::string_view text)
        : copy_(text), bytes_(copy_), c_str_(whole(copy_.c_str(), copy_.size()))
    {
    }
    Text(const Text &) = delete;
    Text &operator=(const Text &) = delete;
    ~Text() = default;

    /* The text as the C functions take it: null for a null text, and for
     * one with a NUL inside, which a C call would take as cut short. */
    const char *c_str() const noexcept { return c_str_; }

    /* Every byte of the text, NULs inside too; empty for a null text. */
    std::string_view bytes() const noexcept { return bytes_; }
    bool is_null() const noexcept { return bytes_.data() == nullptr; }

private:
    static const char *whole(const char *text, std::size_t size) noexcept
    {
        return std::memchr(text, '\0', size) == nullptr ? text : nullptr;
    }

    std::string copy_;
    std::string_view bytes_;
    const char *c_str_;
};

/* Why a computer's two texts cannot be written as a line of a list file
 * and read back as given; none when they can. */
enum class Refusal {
    none,
    empty_ip,
    nul_in_ip,
    cr_in_ip,
    lf_in_ip,
    tab_in_ip,
    empty_name,
    nul_in_name,
    cr_in_name,
    lf_in_name,
    tab_in_name,
    line_too_long, // IP address, TAB, name and LF over ZEL_MAX_LINE_BYTES
    list_full,     // a new computer for a list of ZEL_MAX_LIST_ITEMS
};

namespace detail {

// The first byte of text that a line cannot hold as given, as the refusal
// for the field whose empty refusal is empty: NUL, CR, LF and TAB follow it
// in that order.
constexpr Refusal refusal_in(std::string_view text, Refusal empty) noexcept
{
    if (text.empty())
        return empty;
    constexpr std::string_view refused{"\0\r\n\t", 4};
    for (const char c : text)
        if (const std::size_t at = refused.find(c); at != std::string_view::npos)
            return static_cast<Refusal>(static_cast<int>(empty) + 1 + static_cast<int>(at));
    return Refusal::none;
}

} // namespace detail

/* Whether a computer with this IP address and this name can be written to
 * a list file and read back as given: the one rule of what a list can hold,
 * which add and every face's edit apply. It refuses an empty text, a NUL,
 * CR, LF or TAB in either (the first such byte, the IP address first), a
 * line of IP address, TAB, name and LF longer than ZEL_MAX_LINE_BYTES, and,
 * when computers_if_new is given, a new computer for a list that holds
 * ZEL_MAX_LIST_ITEMS already. computers_if_new is the size of the list that
 * the computer would join as a new one; 0 (the default) for a rename, or
 * where only the texts are asked about. */
constexpr Refusal check_computer(std::string_view ip, std::string_view name,
                                 std::size_t computers_if_new = 0) noexcept
{
    if (const Refusal in_ip = detail::refusal_in(ip, Refusal::empty_ip); in_ip != Refusal::none)
        return in_ip;
    if (const Refusal in_name = detail::refusal_in(name, Refusal::empty_name); in_name != Refusal::none)
        return in_name;
    // Each text bounded first, so that the sum cannot wrap.
    if (ip.size() > ZEL_MAX_LINE_BYTES || name.size() > ZEL_MAX_LINE_BYTES ||
        ip.size() + 1 + name.size() + 1 > ZEL_MAX_LINE_BYTES)
        return Refusal::line_too_long;
    if (computers_if_new >= ZEL_MAX_LIST_ITEMS)
        return Refusal::list_full;
    return Refusal::none;
}

/* The refusal in words, for a message: "the name holds a TAB"; "" for
 * none. */
constexpr const char *reason(Refusal refusal) noexcept
{
    switch (refusal) {
    case Refusal::none: return "";
    case Refusal::empty_ip: return "the IP address is empty";
    case Refusal::nul_in_ip: return "the IP address holds a NUL";
    case Refusal::cr_in_ip: return "the IP address holds a CR";
    case Refusal::lf_in_ip: return "the IP address holds an LF";
    case Refusal::tab_in_ip: return "the IP address holds a TAB";
    case Refusal::empty_name: return "the name is empty";
    case Refusal::nul_in_name: return "the name holds a NUL";
    case Refusal::cr_in_name: return "the name holds a CR";
    case Refusal::lf_in_name: return "the name holds an LF";
    case Refusal::tab_in_name: return "the name holds a TAB";
    case Refusal::line_too_long: return "the line would be longer than 4095 bytes with its LF";
    case Refusal::list_full: return "the list holds 4096 computers, as many as it can";
    }
    return "";
}
static_assert(ZEL_MAX_LINE_BYTES == 4095 && ZEL_MAX_LIST_ITEMS == 4096,
              "reason() spells the limits out");

/* What ComputerList::add throws for texts check_computer refuses: what()
 * is reason(refusal()). */
class RefusedComputer : public std::invalid_argument {
public:
    explicit RefusedComputer(Refusal refusal)
        : std::invalid_argument(reason(refusal)), refusal_(refusal)
    {
    }
    /* what() is message, which says more (which computer, which file). */
    RefusedComputer(Refusal refusal, const std::string &message)
        : std::invalid_argument(message), refusal_(refusal)
    {
    }
    Refusal refusal() const noexcept { return refusal_; }

private:
    Refusal refusal_;
};

namespace detail {

inline constexpr int kNotEnoughMemory = 8;
inline constexpr int kInvalidParameter = 87;
inline constexpr int kInsufficientBuffer = 122;
static_assert(ERROR_NOT_ENOUGH_MEMORY == kNotEnoughMemory &&
              ERROR_INVALID_PARAMETER == kInvalidParameter &&
              ERROR_INSUFFICIENT_BUFFER == kInsufficientBuffer);

// A value known to fit a size_t, cast only where its type is another.
template <typename T>
constexpr std::size_t to_size(T value) noexcept
{
    if constexpr (std::is_same_v<T, std::size_t>)
        return value;
    else
        return static_cast<std::size_t>(value);
}

} // namespace detail

/* A capacity that ZelText2BinComputerList always finds enough for a file
 * of file_bytes bytes: ZEL_FLAT_IMAGE_BOUND, for this build's pointers. */
constexpr std::size_t flat_image_bound(std::uintmax_t file_bytes) noexcept
{
    // The macro's formula (the C header states it), which C++ cannot take
    // without its C casts.
    constexpr std::size_t line = ZEL_MAX_LINE_BYTES;
    constexpr std::size_t most_items = ZEL_MAX_LIST_ITEMS;
    constexpr std::size_t most_bytes = line * most_items;
    constexpr std::size_t pointer = sizeof(ZelComputerItem *);
    const std::size_t bytes = file_bytes < most_bytes ? detail::to_size(file_bytes) : most_bytes;
    const std::size_t items = (bytes + 1) / 4 < most_items ? (bytes + 1) / 4 : most_items;
    const std::size_t texts = bytes + (bytes + line - 3) / line;
    const std::size_t records = 2 * pointer * items;
    return sizeof(ZelComputerList) + pointer * (1 + 3 * items) + (records > texts ? records : texts);
}

namespace detail {

class Category final : public std::error_category {
public:
    const char *name() const noexcept override { return "ZelComputerItem"; }

    std::string message(int code) const override
    {
        switch (code) {
        case kNotEnoughMemory:
            return "not enough memory";
        case kInvalidParameter:
            return "invalid argument";
        case kInsufficientBuffer:
            return "buffer too small";
        default:
            return "error " + std::to_string(code);
        }
    }

    std::error_condition default_error_condition(int code) const noexcept override
    {
        switch (code) {
        case kNotEnoughMemory:
            return std::make_error_condition(std::errc::not_enough_memory);
        case kInvalidParameter:
            return std::make_error_condition(std::errc::invalid_argument);
        case kInsufficientBuffer:
            return std::make_error_condition(std::errc::no_buffer_space);
        default:
            return std::error_condition(code, *this);
        }
    }
};

[[noreturn]] inline void fail(int code, const char *what)
{
    throw std::system_error(code, zel::error_category(), what);
}

inline void clear_last_error() noexcept
{
    SetLastError(0);
}

inline int last_error() noexcept
{
    return static_cast<int>(GetLastError());
}

// After a C call reported failure. ZelCommon sets 8 when it gives no
// block; one that set nothing has still run out.
[[noreturn]] inline void fail_with_last_error(const char *what)
{
    const int code = last_error();
    fail(code != 0 ? code : kNotEnoughMemory, what);
}

// After a read reported success: the reader skips a line whose item it
// could not make, and only ZelCommon's 8 tells.
inline void fail_if_a_line_was_lost(const char *what)
{
    if (last_error() == kNotEnoughMemory)
        fail(kNotEnoughMemory, what);
}

// A stream that failed to read or write: errno, cleared before, says why.
[[noreturn]] inline void fail_stream(const char *what, const std::filesystem::path *file)
{
    const int code = errno != 0 ? errno : EIO;
    if (file != nullptr)
        throw std::system_error(code, std::generic_category(), "cannot read " + file->string());
    throw std::system_error(code, std::generic_category(), what);
}

// After a read reported success: the C reader stops at a read error as at
// the stream's end, and only the stream's error indicator tells.
inline void fail_if_the_stream_failed(std::FILE *stream, const char *what,
                                      const std::filesystem::path *file)
{
    if (std::ferror(stream))
        fail_stream(what, file);
}

inline void require(const char *text, const char *what)
{
    if (text == nullptr)
        fail(kInvalidParameter, what);
}

inline std::string_view view(const char *text) noexcept
{
    return text == nullptr ? std::string_view{} : std::string_view{text};
}

inline Computer computer_of(const ZelComputerItem *item) noexcept
{
    if (item == nullptr)
        return {};
    return {view(item->name), view(item->ip)};
}

inline std::optional<std::size_t> index_of(std::int32_t found) noexcept
{
    if (found < 0)
        return std::nullopt;
    return static_cast<std::size_t>(found);
}

// All of text, or false.
inline bool put(std::string_view text, std::FILE *stream) noexcept
{
    return text.empty() || std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

// An empty list of ZelCommon's, as the C functions make them.
inline ZelComputerList *new_list(const char *what)
{
    clear_last_error();
    void *block = ZelAlloc(static_cast<std::int32_t>(sizeof(ZelComputerList)));
    if (block == nullptr)
        fail_with_last_error(what);
    return ::new (block) ZelComputerList{};
}

// it->name on an iterator whose elements are values.
struct Arrow {
    Computer computer;
    const Computer *operator->() const noexcept { return &computer; }
};

} // namespace detail

/* A C stream that closes itself (fclose) when it goes. */
struct FileCloser {
    void operator()(std::FILE *stream) const noexcept { std::fclose(stream); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

namespace detail {

// A path with a NUL inside, which the C library and the system would take
// for its end and so name another file: EINVAL, before any call.
inline void refuse_a_nul_in(const std::filesystem::path &file, const char *doing)
{
    const std::filesystem::path::string_type &native = file.native();
    if (native.find(std::filesystem::path::value_type{}) == native.npos)
        return;
    const std::string shown = file.string();
    throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                            std::string(doing) + " " + shown.substr(0, shown.find('\0')) +
                                "\\0...: the path holds a NUL");
}

} // namespace detail

/* Opens a list file for reading, in binary mode, as ComputerList::read and
 * flat_image do. Throws std::system_error with errno's reason ("cannot open
 * FILE"), EISDIR for a folder on every C library (some open one and fail
 * only on reading it, others refuse it with EACCES), and EINVAL for a path
 * holding a NUL. */
inline File open_binary(const std::filesystem::path &file)
{
    detail::refuse_a_nul_in(file, "cannot open");
    std::error_code no_status;
    if (std::filesystem::is_directory(file, no_status))
        throw std::system_error(std::make_error_code(std::errc::is_a_directory),
                                "cannot read " + file.string());
#ifdef _WIN32
    std::FILE *stream = _wfopen(file.c_str(), L"rb");
#else
    std::FILE *stream = std::fopen(file.c_str(), "rb");
#endif
    if (stream == nullptr) {
        const int code = errno;
        throw std::system_error(code, std::generic_category(), "cannot open " + file.string());
    }
    return File{stream};
}

/* The largest list file a list keeps whole: ZEL_MAX_LIST_ITEMS lines of
 * ZEL_MAX_LINE_BYTES bytes, each with a CR LF. A source that is not a
 * regular file (a pipe, a device) may never end: no face reads more of
 * one than this (read_bounded). */
inline constexpr std::size_t max_list_file_bytes =
    std::size_t{ZEL_MAX_LIST_ITEMS} * (std::size_t{ZEL_MAX_LINE_BYTES} + 2);

/* Appends to bytes what read(buffer, size) gives (the bytes it got, 0 at
 * the end, less than 0 on an error, which it keeps), until the end or
 * until bytes holds one byte more than max_list_file_bytes. Returns
 * whether the source went on so far: then it holds more than a list file
 * can. */
template <class Read>
bool read_bounded(std::string &bytes, Read read)
{
    constexpr std::size_t bound = max_list_file_bytes + 1;
    char block[65536];
    for (;;) {
        const std::size_t room = bound - (bytes.size() < bound ? bytes.size() : bound);
        if (room == 0)
            return true;
        const std::ptrdiff_t got = read(block, room < sizeof block ? room : sizeof block);
        if (got <= 0)
            return false;
        // Doubling, but never past the bound: an endless source costs no
        // more than it.
        if (bytes.capacity() - bytes.size() < static_cast<std::size_t>(got)) {
            const std::size_t doubled = bytes.capacity() * 2 > bytes.size() + sizeof block
                                            ? bytes.capacity() * 2
                                            : bytes.size() + sizeof block;
            bytes.reserve(doubled < bound ? doubled : bound);
        }
        bytes.append(block, static_cast<std::size_t>(got));
    }
}

/* A stream of a copy of bytes, read and write, from their start, for the C
 * functions: in memory (POSIX fmemopen), or a temporary file removed when
 * it is closed (Windows, in the user's temporary folder). Null, with
 * errno's reason, when none can be made. */
inline File stream_of_bytes(std::string_view bytes)
{
#ifdef _WIN32
    // The C library's tmpfile writes to the root of the current drive,
    // which a user may not write to.
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"zel", 0, name) == 0) {
        errno = EACCES;
        return nullptr;
    }
    File stream{_wfopen(name, L"w+bD")}; // D: removed when closed
    if (!stream) {
        const int code = errno;
        DeleteFileW(name);
        errno = code;
        return nullptr;
    }
#else
    // A buffer of the stream's own, freed when it is closed, with room for
    // the NUL that glibc puts after what was written (else over its last
    // byte).
    File stream{fmemopen(nullptr, bytes.size() + 1, "w+b")};
    if (!stream)
        return nullptr;
#endif
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream.get()) != bytes.size() ||
        std::fflush(stream.get()) != 0 || std::fseek(stream.get(), 0, SEEK_SET) != 0) {
        if (errno == 0)
            errno = EIO;
        return nullptr;
    }
    return stream;
}

/* A stream that reads bytes where they are, from their start, for the C
 * functions; the bytes must outlive it. POSIX fmemopen, read only; on
 * Windows, which has none, stream_of_bytes's copy. Null, with errno's
 * reason, when none can be made. */
inline File stream_over_bytes(std::string_view bytes)
{
#ifdef _WIN32
    return stream_of_bytes(bytes);
#else
    // fmemopen takes no empty buffer: one byte of one, read past.
    File stream{fmemopen(bytes.empty() ? const_cast<char *>("") : const_cast<char *>(bytes.data()),
                         bytes.empty() ? 1 : bytes.size(), "rb")};
    if (stream && bytes.empty())
        std::fgetc(stream.get());
    return stream;
#endif
}

/* A list file for the library to read, as ComputerList::read and
 * flat_image open one: a regular file itself, and what is not one (a FIFO,
 * a device, which may never end) as a stream of what it holds, read up to
 * max_list_file_bytes. open_list_file opens file; list_source takes a
 * stream just opened on it (open_binary's) and gives it back, or a copy of
 * what it holds, which the caller reads instead (the stream is not closed:
 * the caller's to close). Both throw std::system_error as open_binary
 * does, with errno's reason when the source cannot be read, and EFBIG
 * (std::errc::file_too_large) for a source that holds more than a list
 * file can; file names the source in messages. */
struct ListSource {
    File copy;                /* the copy, for what is not a regular file; else null */
    std::FILE *stream = nullptr; /* what to read: the stream given, or the copy */
    std::uintmax_t bytes = 0; /* the most it yields: the file's length, or the bytes read */
};

inline ListSource list_source(std::FILE *opened, const std::filesystem::path &file)
{
    ListSource source{nullptr, opened, 0};
#ifdef _WIN32
    struct _stat64 status {};
    const bool regular = _fstat64(_fileno(opened), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat status {};
    const bool regular = fstat(fileno(opened), &status) == 0 && S_ISREG(status.st_mode);
#endif
    if (regular) {
        source.bytes = static_cast<std::uintmax_t>(status.st_size);
        return source;
    }
    std::string bytes;
    errno = 0;
    const bool more = read_bounded(bytes, [opened](char *block, std::size_t size) {
        return static_cast<std::ptrdiff_t>(std::fread(block, 1, size, opened));
    });
    if (std::ferror(opened))
        detail::fail_stream("", &file);
    if (more)
        throw std::system_error(std::make_error_code(std::errc::file_too_large),
                                "cannot read " + file.string() + ": larger than " +
                                    std::to_string(max_list_file_bytes) +
                                    " bytes, more than a list file can be");
    source.copy = stream_of_bytes(bytes);
    if (!source.copy)
        throw std::system_error(errno, std::generic_category(),
                                "cannot make a copy of " + file.string() + " to read");
    source.stream = source.copy.get();
    source.bytes = bytes.size();
    return source;
}

/* open_list_file's: the file opened, and what list_source gives of it. */
struct OpenListFile {
    File opened;
    ListSource source;
};

inline OpenListFile open_list_file(const std::filesystem::path &file)
{
    OpenListFile opened{open_binary(file), {}};
    opened.source = list_source(opened.opened.get(), file);
    return opened;
}

/* The computers of an array of item pointers and its count, as the lookups
 * take them (a list's, a flat image's), without owning them: valid while
 * the array is. */
class ComputerView {
public:
    class const_iterator;
    using iterator = const_iterator;
    using value_type = Computer;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;

    /* No computers. */
    ComputerView() noexcept = default;

    /* items[0] to items[count - 1]; a null array or a negative count gives
     * no computers. */
    ComputerView(ZelComputerItem *const *items, std::int32_t count) noexcept
        : items_(items), count_(items == nullptr || count < 0 ? 0 : count)
    {
    }

    /* A list's items and count. */
    explicit ComputerView(const ZelComputerList &list) noexcept : ComputerView(list.items, list.count)
    {
    }

    size_type size() const noexcept { return static_cast<size_type>(count_); }
    bool empty() const noexcept { return count_ == 0; }

    Computer operator[](size_type index) const noexcept { return detail::computer_of(items_[index]); }
    Computer at(size_type index) const
    {
        if (index >= size())
            throw std::out_of_range("zel::ComputerView::at");
        return (*this)[index];
    }

    const_iterator begin() const noexcept;
    const_iterator end() const noexcept;

    /* The first computer with this IP address (ZelFindItem_EqualIP). */
    std::optional<size_type> find_ip(const Text &ip) const noexcept
    {
        return detail::index_of(ZelFindItem_EqualIP(ip.c_str(), items_, count_));
    }

    /* The first computer with this IP address or, in any case of A to Z,
     * this name (ZelFindItem_Similar). */
    std::optional<size_type> find(const Text &ip_or_name) const noexcept
    {
        return detail::index_of(ZelFindItem_Similar(ip_or_name.c_str(), items_, count_));
    }

    /* The computers as the list file holds them: each one's IP address, a
     * TAB, its name and an LF. A text holding a TAB, CR or LF does not read
     * back as it was. */
    std::string bytes() const;

    /* Writes bytes() to the stream and flushes it. Throws errno's reason
     * when a write fails (87 for a null stream); what was written stays. */
    void write(std::FILE *stream) const;

    /* Replaces the file at path with the computers, as the file holds them
     * (write above), through zel::file::replace_file: a new file beside it
     * with its owner, mode, ACL and extended attributes, synced and renamed
     * over it, after waiting up to 10 s for another edit's lock; a missing
     * file is made. Throws zel::file::Failure (a std::system_error); on any
     * failure the old file is as it was and no new file is left. A path
     * holding a NUL throws std::system_error EINVAL first, and a computer
     * that the file would not give back (file_bytes) RefusedComputer.
     * interrupted, when given, is asked between tries of the lock while
     * waiting (zel::file::Options::interrupted): true ends the wait, with a
     * Failure of EINTR, so that a program's own Ctrl-C handler need not
     * wait. Needs ZelComputerItem::FileTransaction. */
    void write(const std::filesystem::path &path, bool (*interrupted)() = nullptr) const;

    /* What write(path) writes to path: bytes(). Throws RefusedComputer,
     * naming path and the computer, for the first one check_computer
     * refuses (a list read from a file may hold one, a name that ends in a
     * CR, say), which a read of those bytes would not give back as it is. */
    std::string file_bytes(const std::filesystem::path &path) const;

    /* The array and the count, for the C functions. */
    ZelComputerItem *const *items() const noexcept { return items_; }
    std::int32_t count() const noexcept { return count_; }

private:
    ZelComputerItem *const *items_ = nullptr;
    std::int32_t count_ = 0;
};

/* Random access over a view's computers, in list order. */
class ComputerView::const_iterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = Computer;
    using difference_type = std::ptrdiff_t;
    using reference = Computer;
    using pointer = detail::Arrow;

    const_iterator() noexcept = default;

    reference operator*() const noexcept { return detail::computer_of(*at_); }
    pointer operator->() const noexcept { return pointer{**this}; }
    reference operator[](difference_type n) const noexcept { return detail::computer_of(at_[n]); }

    const_iterator &operator++() noexcept
    {
        ++at_;
        return *this;
    }
    const_iterator operator++(int) noexcept
    {
        const_iterator old = *this;
        ++at_;
        return old;
    }
    const_iterator &operator--() noexcept
    {
        --at_;
        return *this;
    }
    const_iterator operator--(int) noexcept
    {
        const_iterator old = *this;
        --at_;
        return old;
    }
    const_iterator &operator+=(difference_type n) noexcept
    {
        at_ += n;
        return *this;
    }
    const_iterator &operator-=(difference_type n) noexcept
    {
        at_ -= n;
        return *this;
    }

    friend const_iterator operator+(const_iterator it, difference_type n) noexcept { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) noexcept { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) noexcept { return it -= n; }
    friend difference_type operator-(const_iterator a, const_iterator b) noexcept
    {
        return a.at_ - b.at_;
    }

    friend bool operator==(const_iterator a, const_iterator b) noexcept { return a.at_ == b.at_; }
    friend bool operator!=(const_iterator a, const_iterator b) noexcept { return a.at_ != b.at_; }
    friend bool operator<(const_iterator a, const_iterator b) noexcept { return a.at_ < b.at_; }
    friend bool operator>(const_iterator a, const_iterator b) noexcept { return a.at_ > b.at_; }
    friend bool operator<=(const_iterator a, const_iterator b) noexcept { return a.at_ <= b.at_; }
    friend bool operator>=(const_iterator a, const_iterator b) noexcept { return a.at_ >= b.at_; }

private:
    friend class ComputerView;
    explicit const_iterator(ZelComputerItem *const *at) noexcept : at_(at) {}

    ZelComputerItem *const *at_ = nullptr;
};

inline ComputerView::const_iterator ComputerView::begin() const noexcept
{
    return const_iterator{items_};
}

inline ComputerView::const_iterator ComputerView::end() const noexcept
{
    return const_iterator{items_ + count_};
}

inline void ComputerView::write(std::FILE *stream) const
{
    constexpr const char *what = "zel::ComputerView::write";
    if (stream == nullptr)
        detail::fail(detail::kInvalidParameter, what);
    const std::string lines = bytes();
    errno = 0;
    if (!detail::put(lines, stream) || std::fflush(stream) != 0 || std::ferror(stream))
        detail::fail_stream(what, nullptr);
}

inline std::string ComputerView::bytes() const
{
    std::string lines;
    for (const Computer &computer : *this)
        lines.append(computer.ip).append(1, '\t').append(computer.name).append(1, '\n');
    return lines;
}

inline std::string ComputerView::file_bytes(const std::filesystem::path &path) const
{
    std::size_t number = 0;
    for (const Computer &computer : *this) {
        ++number;
        if (const Refusal refused = check_computer(computer.ip, computer.name); refused != Refusal::none)
            throw RefusedComputer(refused, "cannot write " + path.string() + ": its computer " +
                                               std::to_string(number) + " would not read back as it is (" +
                                               reason(refused) + "); nothing written");
    }
    return bytes();
}

inline void ComputerView::write(const std::filesystem::path &path, bool (*interrupted)()) const
{
    detail::refuse_a_nul_in(path, "cannot write");
    const std::string bytes = file_bytes(path);
    file::Options options;
    options.label = path.string();
    options.wait_seconds = 10;
    options.lock_holder = "another edit";
    options.interrupted = interrupted;
    file::replace_file(path, bytes, std::move(options));
}

/* ip, a TAB, name. */
inline std::ostream &operator<<(std::ostream &out, const Computer &computer)
{
    return out << computer.ip << '\t' << computer.name;
}

/* computers.bytes(): what ComputerView::write writes. */
inline std::ostream &operator<<(std::ostream &out, const ComputerView &computers)
{
    return out << computers.bytes();
}

/* A list of computers that owns one ZelComputerList and releases it with
 * ZelDeleteComputerList. Move-only. Its lookups, iteration and writing are
 * those of its view(). */
class ComputerList {
public:
    using const_iterator = ComputerView::const_iterator;
    using iterator = const_iterator;
    using value_type = Computer;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;

    /* An empty list (a ZelCommon record with no items), ready for add. */
    ComputerList() : list_(detail::new_list("zel::ComputerList")) {}

    /* Takes over a list made by the C functions, or null. */
    explicit ComputerList(ZelComputerList *owned) noexcept : list_(owned) {}

    ComputerList(ComputerList &&other) noexcept : list_(other.release()) {}
    ComputerList &operator=(ComputerList &&other) noexcept
    {
        if (this != &other) {
            ZelComputerList *taken = other.release();
            ZelDeleteComputerList(&list_);
            list_ = taken;
        }
        return *this;
    }
    ComputerList(const ComputerList &) = delete;
    ComputerList &operator=(const ComputerList &) = delete;
    ~ComputerList() { ZelDeleteComputerList(&list_); }

    /* Reads up to ZEL_MAX_LIST_ITEMS computers from stream's position. */
    static ComputerList read(std::FILE *stream) { return read_from(stream, nullptr); }

    /* Reads a list file, opened by open_list_file. */
    static ComputerList read(const std::filesystem::path &file)
    {
        const OpenListFile opened = open_list_file(file);
        return read_from(opened.source.stream, &file);
    }

    /* The list itself, for the C functions; null when none is owned. */
    ZelComputerList *get() const noexcept { return list_; }

    /* Gives the list up to the caller, who releases it; this then owns none. */
    ZelComputerList *release() noexcept { return std::exchange(list_, nullptr); }

    /* The list's computers, until it changes. */
    ComputerView view() const noexcept
    {
        return list_ == nullptr ? ComputerView{} : ComputerView{*list_};
    }

    size_type size() const noexcept { return view().size(); }
    bool empty() const noexcept { return view().empty(); }
    Computer operator[](size_type index) const noexcept { return view()[index]; }
    Computer at(size_type index) const { return view().at(index); }
    const_iterator begin() const noexcept { return view().begin(); }
    const_iterator end() const noexcept { return view().end(); }
    std::optional<size_type> find_ip(const Text &ip) const noexcept { return view().find_ip(ip); }
    std::optional<size_type> find(const Text &ip_or_name) const noexcept
    {
        return view().find(ip_or_name);
    }

    /* The list as its file holds it (ComputerView::bytes). */
    std::string bytes() const { return view().bytes(); }
    /* Writes the list as its file holds it (ComputerView::write). */
    void write(std::FILE *stream) const { view().write(stream); }
    /* Replaces the file at path with the list (ComputerView::write). */
    void write(const std::filesystem::path &path, bool (*interrupted)() = nullptr) const
    {
        view().write(path, interrupted);
    }

    /* Adds a computer, or renames the first one with this IP address
     * (ZelAddComputerItem). name may be a text of this list. Texts that
     * check_computer refuses (a new computer for a full list among them)
     * throw RefusedComputer, the list unchanged; a null text throws 87. */
    void add(const Text &name, const Text &ip)
    {
        constexpr const char *what = "zel::ComputerList::add";
        if (name.is_null() || ip.is_null())
            detail::fail(detail::kInvalidParameter, what);
        const size_type if_new = find_ip(ip) ? 0 : size();
        if (const Refusal refused = check_computer(ip.bytes(), name.bytes(), if_new);
            refused != Refusal::none)
            throw RefusedComputer(refused);
        if (list_ == nullptr) {
            ComputerList fresh;
            fresh.add(name, ip);
            *this = std::move(fresh);
            return;
        }
        detail::clear_last_error();
        if (!ZelAddComputerItem(list_, name.c_str(), ip.c_str()))
            detail::fail_with_last_error(what);
    }

    /* Removes the first computer with this IP address; true if one went. */
    bool remove_ip(const Text &ip)
    {
        return remove_first(ip, "zel::ComputerList::remove_ip",
                            [](ZelComputerList *list, const char *text) {
                                ZelRemoveComputerItem(list, text, text);
                            });
    }

    /* Removes the first computer that find finds; true if one went. */
    bool remove(const Text &ip_or_name)
    {
        return remove_first(ip_or_name, "zel::ComputerList::remove", ZelRemoveComputerItem2);
    }

private:
    // The first computer that take(list, text) takes out goes; true if
    // one went (the C removals report success either way).
    template <class Remove>
    bool remove_first(const Text &text, const char *what, Remove take)
    {
        detail::require(text.c_str(), what);
        const size_type before = size();
        if (list_ != nullptr)
            take(list_, text.c_str());
        return size() != before;
    }

    static ComputerList read_from(std::FILE *stream, const std::filesystem::path *file)
    {
        constexpr const char *what = "zel::ComputerList::read";
        detail::clear_last_error();
        errno = 0;
        ZelComputerList *made = nullptr;
        if (!ZelCreateComputerList(stream, &made))
            detail::fail_with_last_error(what);
        ComputerList list{made};
        detail::fail_if_the_stream_failed(stream, what, file);
        detail::fail_if_a_line_was_lost(what);
        return list;
    }

    ZelComputerList *list_;
};

/* A flat list image (ZelText2BinComputerList) in a buffer of its own,
 * aligned for its records. Move-only; the buffer never moves, so the
 * image's addresses stay right. */
class FlatImage {
public:
    FlatImage(FlatImage &&other) noexcept
        : buffer_(std::move(other.buffer_)), size_(std::exchange(other.size_, 0))
    {
    }
    FlatImage &operator=(FlatImage &&other) noexcept
    {
        buffer_ = std::move(other.buffer_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }
    FlatImage(const FlatImage &) = delete;
    FlatImage &operator=(const FlatImage &) = delete;
    ~FlatImage() = default;

    /* The image read as a list, for the C functions; empty once moved from. */
    const ZelComputerList &list() const noexcept
    {
        static const ZelComputerList none{};
        if (buffer_ == nullptr)
            return none;
        return *reinterpret_cast<const ZelComputerList *>(buffer_.get());
    }

    /* The image's computers, for lookups and iteration. */
    ComputerView view() const noexcept { return ComputerView{list()}; }

    /* The bytes the image uses, from data(); the header's reserved words
     * and padding are 0. */
    std::size_t size() const noexcept { return size_; }
    const std::byte *data() const noexcept { return buffer_.get(); }

private:
    friend FlatImage flat_image(std::FILE *stream, std::uintmax_t stream_bytes);
    friend FlatImage flat_image(const std::filesystem::path &file);

    FlatImage(std::unique_ptr<std::byte[]> buffer, std::size_t size) noexcept
        : buffer_(std::move(buffer)), size_(size)
    {
    }

    static FlatImage lay_out(std::FILE *stream, std::uintmax_t stream_bytes,
                             const std::filesystem::path *file)
    {
        constexpr const char *what = "zel::flat_image";
        const std::size_t capacity = flat_image_bound(stream_bytes);
        // new[] aligns for any fundamental type.
        std::unique_ptr<std::byte[]> buffer{new std::byte[capacity]};
        // The call leaves the reserved words and padding as they are: give
        // them a value, so that every byte of data() has one.
        std::memset(buffer.get(), 0, sizeof(ZelComputerList));
        auto size = static_cast<std::int32_t>(capacity);
        detail::clear_last_error();
        errno = 0;
        if (!ZelText2BinComputerList(stream, buffer.get(), &size))
            detail::fail_with_last_error(what);
        detail::fail_if_the_stream_failed(stream, what, file);
        detail::fail_if_a_line_was_lost(what);
        return FlatImage{std::move(buffer), static_cast<std::size_t>(size)};
    }

    std::unique_ptr<std::byte[]> buffer_;
    std::size_t size_;
};

/* Lays stream out as a flat image from its position, in one pass, in a
 * buffer of flat_image_bound(stream_bytes) bytes: stream_bytes is the most
 * the stream yields from there (a file's length, or the bytes of a pipe
 * already taken in); a stream that yields more may fail with 122. */
inline FlatImage flat_image(std::FILE *stream, std::uintmax_t stream_bytes)
{
    return FlatImage::lay_out(stream, stream_bytes, nullptr);
}

/* Lays a list file, opened by open_list_file, out as a flat image, sized
 * from the bytes it yields; one that grows while it is read may fail with
 * 122. */
inline FlatImage flat_image(const std::filesystem::path &file)
{
    const OpenListFile opened = open_list_file(file);
    return FlatImage::lay_out(opened.source.stream, opened.source.bytes, &file);
}

inline const std::error_category &error_category() noexcept
{
    static const detail::Category category;
    return category;
}

} // namespace zel

#endif /* ZEL_COMPUTER_ITEM_HPP */
