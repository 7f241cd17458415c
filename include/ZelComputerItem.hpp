/*
 * ZelComputerItem.hpp - the C++ interface: the lists of ZelComputerItem.h
 * as values that release themselves, failures as exceptions. Header-only
 * (C++17 or later); it calls the C functions and adds nothing to the
 * library.
 *
 *     #include "ZelComputerItem.hpp"
 *     #include <iostream>
 *
 *     int main() try {
 *         auto list = zel::ComputerList::read("computers.txt");
 *         for (const zel::Computer &computer : list)
 *             std::cout << computer.ip << '\t' << computer.name << '\n';
 *         list.add("backup", "192.168.1.21");      // add, or rename
 *         if (auto at = list.find("pc-a"))         // IP address or name
 *             std::cout << "pc-a is " << list[*at].ip << '\n';
 *         return list.remove_ip("10.0.0.5") ? 0 : 1;
 *     } catch (const std::system_error &failure) {
 *         std::cerr << failure.what() << '\n';
 *         return 2;
 *     }
 *
 * Conventions
 *
 * 1. Failures throw std::system_error. A C call's failure carries its
 *    last-error code in zel::error_category(): 8, 87 and 122 compare equal
 *    to std::errc::not_enough_memory, invalid_argument and no_buffer_space.
 *    A file that cannot be opened carries errno (std::generic_category())
 *    and names the path. Memory of C++'s own throws std::bad_alloc.
 * 2. A call that throws leaves the list as it was (a stream stays where
 *    reading stopped). Reading, a list or a flat image, gives every
 *    computer of the stream or throws: a line whose item cannot be made,
 *    which the C reader skips, fails the whole read.
 * 3. Calls that can fail clear the thread's last-error code first, so the
 *    code they find afterwards is their own.
 * 4. A null text is a failure (87) where the C function fails on it, and
 *    finds nothing in the lookups, as in C.
 * 5. zel::Computer views the list's own texts: valid until the list changes
 *    or goes away.
 * 6. A ComputerList that owns no list (moved from, released, or made from a
 *    null pointer) reads as empty; add gives it a new list.
 * 7. Link ZelCommon as well: ComputerList() takes its record from there.
 *    The installed CMake target and zelcomputeritem.pc bring it along.
 */
#ifndef ZEL_COMPUTER_ITEM_HPP
#define ZEL_COMPUTER_ITEM_HPP

#include "ZelCommon.h"
#include "ZelComputerItem.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace zel {

/* The category of the library's last-error codes. */
inline const std::error_category &error_category() noexcept;

/* One computer of a list: views of its two texts. */
struct Computer {
    std::string_view name;
    std::string_view ip;
};

/* A capacity that ZelText2BinComputerList always finds enough for a file
 * of file_bytes bytes: ZEL_FLAT_IMAGE_BOUND, for this build's pointers. */
constexpr std::size_t flat_image_bound(std::uintmax_t file_bytes) noexcept
{
    return static_cast<std::size_t>(ZEL_FLAT_IMAGE_BOUND(file_bytes));
}

namespace detail {

inline constexpr int kNotEnoughMemory = 8;
inline constexpr int kInvalidParameter = 87;
inline constexpr int kInsufficientBuffer = 122;
static_assert(ERROR_NOT_ENOUGH_MEMORY == kNotEnoughMemory &&
              ERROR_INVALID_PARAMETER == kInvalidParameter &&
              ERROR_INSUFFICIENT_BUFFER == kInsufficientBuffer);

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

// An empty list of ZelCommon's, as the C functions make them.
inline ZelComputerList *new_list(const char *what)
{
    clear_last_error();
    void *block = ZelAlloc(static_cast<std::int32_t>(sizeof(ZelComputerList)));
    if (block == nullptr)
        fail_with_last_error(what);
    return ::new (block) ZelComputerList{};
}

struct FileCloser {
    void operator()(std::FILE *stream) const noexcept { std::fclose(stream); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

inline File open_binary(const std::filesystem::path &file)
{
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

// it->name on an iterator whose elements are values.
struct Arrow {
    Computer computer;
    const Computer *operator->() const noexcept { return &computer; }
};

} // namespace detail

/* A list of computers that owns one ZelComputerList and releases it with
 * ZelDeleteComputerList. Move-only. */
class ComputerList {
public:
    class const_iterator;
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
    static ComputerList read(std::FILE *stream)
    {
        constexpr const char *what = "zel::ComputerList::read";
        detail::clear_last_error();
        ZelComputerList *made = nullptr;
        if (!ZelCreateComputerList(stream, &made))
            detail::fail_with_last_error(what);
        ComputerList list{made};
        detail::fail_if_a_line_was_lost(what);
        return list;
    }

    /* Reads a list file, opened in binary mode. */
    static ComputerList read(const std::filesystem::path &file)
    {
        const detail::File stream = detail::open_binary(file);
        return read(stream.get());
    }

    /* The list itself, for the C functions; null when none is owned. */
    ZelComputerList *get() const noexcept { return list_; }

    /* Gives the list up to the caller, who releases it; this then owns none. */
    ZelComputerList *release() noexcept { return std::exchange(list_, nullptr); }

    size_type size() const noexcept { return static_cast<size_type>(count()); }
    bool empty() const noexcept { return count() == 0; }

    Computer operator[](size_type index) const noexcept
    {
        return detail::computer_of(list_->items[index]);
    }
    Computer at(size_type index) const
    {
        if (index >= size())
            throw std::out_of_range("zel::ComputerList::at");
        return (*this)[index];
    }

    const_iterator begin() const noexcept;
    const_iterator end() const noexcept;

    /* The first computer with this IP address (ZelFindItem_EqualIP). */
    std::optional<size_type> find_ip(const char *ip) const noexcept
    {
        return detail::index_of(ZelFindItem_EqualIP(ip, items(), count()));
    }
    std::optional<size_type> find_ip(const std::string &ip) const noexcept
    {
        return find_ip(ip.c_str());
    }

    /* The first computer with this IP address or, in any case of A to Z,
     * this name (ZelFindItem_Similar). */
    std::optional<size_type> find(const char *ip_or_name) const noexcept
    {
        return detail::index_of(ZelFindItem_Similar(ip_or_name, items(), count()));
    }
    std::optional<size_type> find(const std::string &ip_or_name) const noexcept
    {
        return find(ip_or_name.c_str());
    }

    /* Adds a computer, or renames the first one with this IP address
     * (ZelAddComputerItem). name may be a text of this list. */
    void add(const char *name, const char *ip)
    {
        constexpr const char *what = "zel::ComputerList::add";
        detail::require(name, what);
        detail::require(ip, what);
        if (list_ == nullptr) {
            ComputerList fresh;
            fresh.add(name, ip);
            *this = std::move(fresh);
            return;
        }
        detail::clear_last_error();
        if (!ZelAddComputerItem(list_, name, ip))
            detail::fail_with_last_error(what);
    }

    /* Removes the first computer with this IP address; true if one went. */
    bool remove_ip(const char *ip)
    {
        detail::require(ip, "zel::ComputerList::remove_ip");
        const std::int32_t before = count();
        if (list_ != nullptr)
            ZelRemoveComputerItem(list_, ip, ip);
        return count() != before;
    }

    /* Removes the first computer that find finds; true if one went. */
    bool remove(const char *ip_or_name)
    {
        detail::require(ip_or_name, "zel::ComputerList::remove");
        const std::int32_t before = count();
        if (list_ != nullptr)
            ZelRemoveComputerItem2(list_, ip_or_name);
        return count() != before;
    }

private:
    ZelComputerItem *const *items() const noexcept
    {
        return list_ == nullptr ? nullptr : list_->items;
    }
    std::int32_t count() const noexcept { return list_ == nullptr ? 0 : list_->count; }

    ZelComputerList *list_;
};

/* Random access over a list's computers, in list order. */
class ComputerList::const_iterator {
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
    friend class ComputerList;
    explicit const_iterator(ZelComputerItem *const *at) noexcept : at_(at) {}

    ZelComputerItem *const *at_ = nullptr;
};

inline ComputerList::const_iterator ComputerList::begin() const noexcept
{
    return const_iterator{items()};
}

inline ComputerList::const_iterator ComputerList::end() const noexcept
{
    return const_iterator{items() + count()};
}

class FlatImage;
inline FlatImage flat_image(std::FILE *stream, std::uintmax_t stream_bytes);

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

    /* The image read as a list, for the lookups; empty once moved from. */
    const ZelComputerList &list() const noexcept
    {
        static const ZelComputerList none{};
        if (buffer_ == nullptr)
            return none;
        return *reinterpret_cast<const ZelComputerList *>(buffer_.get());
    }

    /* The bytes the image uses, from data(). */
    std::size_t size() const noexcept { return size_; }
    const std::byte *data() const noexcept { return buffer_.get(); }

private:
    friend FlatImage flat_image(std::FILE *stream, std::uintmax_t stream_bytes);
    FlatImage(std::unique_ptr<std::byte[]> buffer, std::size_t size) noexcept
        : buffer_(std::move(buffer)), size_(size)
    {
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
    constexpr const char *what = "zel::flat_image";
    const std::size_t capacity = flat_image_bound(stream_bytes);
    // new[] aligns for any fundamental type.
    std::unique_ptr<std::byte[]> buffer{new std::byte[capacity]};
    // The call leaves the reserved words and padding as they are: give
    // them a value, so that every byte of data() has one.
    std::memset(buffer.get(), 0, sizeof(ZelComputerList));
    auto size = static_cast<std::int32_t>(capacity);
    detail::clear_last_error();
    if (!ZelText2BinComputerList(stream, buffer.get(), &size))
        detail::fail_with_last_error(what);
    detail::fail_if_a_line_was_lost(what);
    return FlatImage{std::move(buffer), static_cast<std::size_t>(size)};
}

/* Lays a list file out as a flat image, sized from the file's length. A
 * file whose length cannot be had (a pipe) gets the largest bound; one that
 * grows while it is read may fail with 122. */
inline FlatImage flat_image(const std::filesystem::path &file)
{
    const detail::File stream = detail::open_binary(file);
    std::error_code no_length;
    std::uintmax_t length = std::filesystem::file_size(file, no_length);
    if (no_length)
        length = UINTMAX_MAX;
    return flat_image(stream.get(), length);
}

inline const std::error_category &error_category() noexcept
{
    static const detail::Category category;
    return category;
}

} // namespace zel

#endif /* ZEL_COMPUTER_ITEM_HPP */
