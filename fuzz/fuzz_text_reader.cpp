// The text reader on arbitrary bytes: every item's texts are non-empty,
// hold no TAB or newline, and stand in the input; the list and the array
// readers agree, and both give what the plain algorithm gives: the input
// cut as fgets cuts it into a 4096-byte buffer, each piece chomped with
// ZelChomp and split with strtok.
#include "fuzz_support.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace zelfuzz;

namespace {

std::vector<std::pair<std::string, std::string>> plain_read(std::string_view input)
{
    std::vector<std::pair<std::string, std::string>> out;
    while (!input.empty()) {
        const std::size_t newline = input.find('\n');
        const std::size_t size =
            std::min<std::size_t>(newline == std::string_view::npos ? input.size() : newline + 1,
                                  ZEL_MAX_LINE_BYTES);
        std::string line{input.substr(0, size)};
        input.remove_prefix(size);
        if (out.size() == ZEL_MAX_LIST_ITEMS)
            break;
        ZelChomp(line.data());
        char *ip = std::strtok(line.data(), "\t");
        char *name = ip == nullptr ? nullptr : std::strtok(nullptr, "\t");
        if (name != nullptr)
            out.emplace_back(ip, name);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view input{reinterpret_cast<const char *>(data), size};
    FILE *stream = open_bytes(data, size);
    ZelComputerList *list = nullptr;
    ZEL_FUZZ_CHECK(ZelCreateComputerList(stream, &list) == 1);
    check_well_formed(*list);
    const auto expected = plain_read(input);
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
