// The text reader on arbitrary bytes: every item's texts are non-empty,
// hold no TAB or newline, and stand in the input; the list and the array
// readers agree, and both give what the plain algorithm gives: the input
// cut as fgets cuts it into a 4096-byte buffer, each piece chomped with
// ZelChomp and split with strtok; so does the list format's account of it
// where the text lies, which the tool uses.
#include "fuzz_support.hpp"
#include "format_read.hpp"
#include "plain_reader.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace zelfuzz;
using zeltest::format_read;
using zeltest::plain_read;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input{reinterpret_cast<const char *>(data), size};
    FILE *stream = open_bytes(data, size);
    ZelComputerList *list = nullptr;
    ZEL_FUZZ_CHECK(ZelCreateComputerList(stream, &list) == 1);
    check_well_formed(*list);
    const auto expected = plain_read(input);
    ZEL_FUZZ_CHECK(format_read(input) == expected);
    ZEL_FUZZ_CHECK(static_cast<std::size_t>(list->count) == expected.size());
    for (int32_t i = 0; i < list->count; ++i)
        ZEL_FUZZ_CHECK(expected[static_cast<std::size_t>(i)].first == list->items[i]->ip &&
                       expected[static_cast<std::size_t>(i)].second == list->items[i]->name);
    for (int32_t i = 0; i < list->count; ++i) {
        for (const char *text : {list->items[i]->ip, list->items[i]->name}) {
            const std::string_view field{text};
            ZEL_FUZZ_CHECK(!field.empty());
            ZEL_FUZZ_CHECK(field.find_first_of("\t\n") == std::string_view::npos);
            ZEL_FUZZ_CHECK(input.find(field) != std::string_view::npos);
        }
    }

    static ZelComputerItem *items[ZEL_MAX_LIST_ITEMS];
    int32_t count = ZEL_MAX_LIST_ITEMS;
    std::rewind(stream);
    ZEL_FUZZ_CHECK(ZelCreateComputerItemArray(stream, items, &count) == 1);
    ZEL_FUZZ_CHECK(count == list->count);
    for (int32_t i = 0; i < count; ++i)
        ZEL_FUZZ_CHECK(std::strcmp(items[i]->ip, list->items[i]->ip) == 0 &&
                       std::strcmp(items[i]->name, list->items[i]->name) == 0);
    ZelDeleteComputerItemArray(items, count);
    ZelDeleteComputerList(&list);
    std::fclose(stream);
    return 0;
}
