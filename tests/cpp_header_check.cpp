// Built as C++17 and as C++20 with every warning an error, the strict
// ones a user may turn on among them: the C++ header, and through it every
// public header, must stand alone and stay clean under both. Compiled,
// never run.
#include "ZelComputerItem.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#if __cplusplus >= 202002L
#include <ranges>
#endif

namespace {

using List = zel::ComputerList;
using It = List::const_iterator;
using View = zel::ComputerView;

// A list owns its C record, so a copy would leave two owners deleting the same one.
static_assert(!std::is_copy_constructible_v<List> && !std::is_copy_assignable_v<List>);
static_assert(std::is_nothrow_move_constructible_v<List> && std::is_nothrow_move_assignable_v<List>);
// The image's records point into its own buffer: copied bytes would still refer to the old one,
// while a move keeps the buffer where it is.
static_assert(!std::is_copy_constructible_v<zel::FlatImage>);
static_assert(std::is_nothrow_move_constructible_v<zel::FlatImage>);
static_assert(!std::is_convertible_v<ZelComputerList *, List>, "taking ownership is explicit");
// C++17 algorithms dispatch on this tag; with it std::distance below subtracts instead of
// stepping.
static_assert(std::is_same_v<std::iterator_traits<It>::iterator_category,
                             std::random_access_iterator_tag>);
static_assert(std::is_same_v<std::iterator_traits<It>::value_type, zel::Computer>);
static_assert(std::is_same_v<View::const_iterator, It>, "one iterator for lists, views and images");
static_assert(std::is_nothrow_copy_constructible_v<View> && std::is_trivially_copyable_v<View>);
// Callers brace-initialize a computer as {name, ip}; a constructor declared in it would end that.
static_assert(std::is_aggregate_v<zel::Computer>);

// Every kind of text, through the one parameter type.
static_assert(std::is_convertible_v<const char *, zel::Text> &&
              std::is_convertible_v<const std::string &, zel::Text> &&
              std::is_convertible_v<std::string_view, zel::Text> &&
              std::is_convertible_v<char *, zel::Text>);
static_assert(!std::is_copy_constructible_v<zel::Text>, "made for the call it is passed to");

// A constant for C++ as for C, and saturated at the top.
static_assert(zel::flat_image_bound(0) == sizeof(ZelComputerList) + sizeof(void *));
// 16773120 is 4096 pieces of 4095 bytes, the length from which the bound stops growing.
static_assert(zel::flat_image_bound(UINTMAX_MAX) == zel::flat_image_bound(16773120));
// 4096 + 1 array entries, two text pointers for each of 4096 items, and 4096 text bytes per item:
// a 4095-byte piece loses its TAB but gains two NULs. With 8-byte pointers that is the header +
// 98312 + 16777216.
static_assert(zel::flat_image_bound(16773120) ==
              sizeof(ZelComputerList) + sizeof(void *) * (4096 + 1 + 2 * 4096) + 4096u * 4096u);


#if __cplusplus >= 202002L
// The concept checks the operations themselves, n + it and default construction among them, which
// the tag above merely promises.
static_assert(std::random_access_iterator<It>);
static_assert(std::ranges::random_access_range<const List>);
static_assert(std::ranges::sized_range<const List>);
static_assert(std::ranges::random_access_range<const View>);
static_assert(std::ranges::sized_range<const View>);
static_assert(std::equality_comparable<zel::Computer>);
#endif

// Nothing calls this function, so without the attribute the unused-function warning would be an
// error. Results are summed into total to give them a use.
[[maybe_unused]] std::size_t use_everything(std::FILE *stream)
{
    List list = List::read(stream);
    List other = List::read(std::filesystem::path{"computers.txt"});
    List fresh;
    other = std::move(list);
    List taken{fresh.release()};
    // Ownership passes from taken to the temporary and then to list, so the record has one owner
    // at each step.
    list = List{taken.get() == nullptr ? nullptr : taken.release()};
    other.add("name", "10.0.0.1");
    std::size_t total = other.size() + (other.empty() ? 1u : 0u);
    total += other.find_ip("10.0.0.1").value_or(0) + other.find_ip(std::string{"x"}).value_or(0);
    total += other.find("name").value_or(0) + other.find(std::string{"x"}).value_or(0);
    total += other.remove_ip("10.0.0.1") ? 1u : 0u;
    total += other.remove("name") ? 1u : 0u;
    total += other[0].name.size() + other.at(0).ip.size();
    for (const zel::Computer &computer : other)
        total += computer.name.size();
    const It first = other.begin();
    // The distance is signed and total is not; a strict sign-conversion warning would reject the
    // sum without the cast.
    total += static_cast<std::size_t>(std::distance(first, other.end()));
    total += first->ip.size() + first[0].name.size() + (first + 1 - 1 == first ? 1u : 0u);
    total += static_cast<std::size_t>(std::count_if(other.begin(), other.end(),
                                                    [](zel::Computer c) { return c.ip.empty(); }));
    // The vector copies only the views: their texts still belong to other and last no longer than
    // its items.
    std::vector<zel::Computer> copy(other.begin(), other.end());
    total += copy.size();
#if __cplusplus >= 202002L
    total += static_cast<std::size_t>(std::ranges::count_if(other, [](zel::Computer c) { return c.name.empty(); }));
#endif
    const zel::FlatImage image = zel::flat_image("computers.txt");
    total += image.size() + static_cast<std::size_t>(image.list().count);
    total += image.data() == nullptr ? 0u : 1u;
    total += static_cast<std::size_t>(zel::error_category().name()[0]);

    // Texts of every kind, to every call that takes one.
    const std::string text = "10.0.0.1";
    // part is "10.0" followed by ".0.1", not by a NUL, so a call that passed its pointer straight
    // to C would read the whole address.
    const std::string_view part = std::string_view{text}.substr(0, 4);
    char buffer[] = "name";
    other.add(text, part);
    other.add(buffer, std::string{"10.0.0.2"});
    total += other.find(part).value_or(0) + other.find_ip(buffer).value_or(0);
    total += other.remove(std::string_view{"name"}) ? 1u : 0u;
    total += other.remove_ip(text) ? 1u : 0u;

    // Views of a list and of an image, their lookups, writing and printing.
    const View view = other.view();
    const View of_image = image.view();
    const View of_c{image.list()};
    // The same computers twice: of_c takes the C record whole, raw takes its array and count
    // apart.
    const View raw{of_c.items(), of_c.count()};
    total += view.size() + (view.empty() ? 1u : 0u) + of_image.find("x").value_or(0);
    total += of_c.find_ip(part).value_or(0) + raw.at(0).name.size() + raw[0].ip.size();
    for (const zel::Computer &computer : of_image)
        total += computer == view[0] || computer != of_c[0] ? 1u : 0u;
    total += static_cast<std::size_t>(std::count(view.begin(), view.end(), of_image[0]));
    other.write(stdout);
    of_image.write(stdout);
    std::ostringstream out;
    // A printed view ends each computer's line itself, but a single computer has no line end,
    // hence the '\n' between them.
    out << view << view[0] << '\n' << other.view();
    total += out.str().size();
    return total;
}

} // namespace
