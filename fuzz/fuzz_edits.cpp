// Edits decoded from the input, checked after every step against a plain
// model: a vector of (IP address, name) pairs.
#include "fuzz_support.hpp"

#include <string>
#include <utility>
#include <vector>

using namespace zelfuzz;

namespace {

using Model = std::vector<std::pair<std::string, std::string>>;

// Few texts, so that edits meet: names that fold onto each other and onto
// IP addresses.
const char *const kTexts[] = {"10.0.0.1", "10.0.0.2", "10.0.0.01", "host", "HOST",
                              "Host",     "h0st",     "",          "10.0.0.3", "[x]",
                              "{x]",      "\xC9",     "\xE9",      "pc-a",     "PC-A",
                              "10.0.0.4"};

// Folds A to Z only; other bytes must match exactly. So "[x]" and "{x]" differ although their
// first bytes are 32 apart, as letter cases are, and "\xC9" differs from "\xE9".
bool same_ignoring_ascii_case(const std::string &a, const std::string &b)
{
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int32_t model_find_ip(const Model &m, const std::string &ip)
{
    for (std::size_t i = 0; i < m.size(); ++i)
        if (m[i].first == ip)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t model_find_similar(const Model &m, const std::string &text)
{
    for (std::size_t i = 0; i < m.size(); ++i)
        if (m[i].first == text || same_ignoring_ascii_case(m[i].second, text))
            return static_cast<int32_t>(i);
    return -1;
}

// The order matters: the pointers and the count are checked first, since the loop follows them.
void check_equal(const ZelComputerList &list, const Model &model)
{
    check_well_formed(list);
    ZEL_FUZZ_CHECK(list.count == static_cast<int32_t>(model.size()));
    for (std::size_t i = 0; i < model.size(); ++i)
        ZEL_FUZZ_CHECK(model[i].first == list.items[i]->ip && model[i].second == list.items[i]->name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // ZelAlloc leaves the contents unset, so the empty list is spelled out: null items and a count
    // of 0. The block must come from ZelAlloc because ZelDeleteComputerList releases it.
    auto *list = static_cast<ZelComputerList *>(ZelAlloc(sizeof(ZelComputerList)));
    list->items = nullptr;
    list->count = 0;
    Model model;

    for (std::size_t at = 0; at + 2 < size; at += 3) {
        const std::string a = kTexts[data[at + 1] % 16];
        const std::string b = kTexts[data[at + 2] % 16];
        switch (data[at] % 4) {
        case 0: { // add b as the name of a
            ZEL_FUZZ_CHECK(ZelAddComputerItem(list, b.c_str(), a.c_str()) == 1);
            const int32_t i = model_find_ip(model, a);
            if (i < 0)
                model.emplace_back(a, b);
            else
                model[i].second = b;
            break;
        }
        case 1: {
            // Must return 1 even when no computer has this IP address; the model then stays as it
            // is.
            ZEL_FUZZ_CHECK(ZelRemoveComputerItem(list, "", a.c_str()) == 1);
            const int32_t i = model_find_ip(model, a);
            if (i >= 0)
                model.erase(model.begin() + i);
            break;
        }
        case 2: {
            ZEL_FUZZ_CHECK(ZelRemoveComputerItem2(list, a.c_str()) == 1);
            const int32_t i = model_find_similar(model, a);
            if (i >= 0)
                model.erase(model.begin() + i);
            break;
        }
        default: // rename from a tail of an item's own name
            if (!model.empty()) {
                // The model's size is the divisor here, hence the test for an empty model.
                const std::size_t i = data[at + 1] % model.size();
                ZelComputerItem *item = list->items[i];
                // Adding 1 lets cut reach the name's end: for "host" it runs from 0 to 4, where 2
                // gives "st" and 4 an empty name.
                const std::size_t cut = data[at + 2] % (model[i].second.size() + 1);
                // Both arguments point into the item being renamed, so the new name must be taken
                // over before the old one is released or overwritten.
                ZEL_FUZZ_CHECK(ZelAddComputerItem(list, item->name + cut, item->ip) == 1);
                // An add makes a new entry only for an IP address not yet in the model, so
                // addresses stay unique and first equals i.
                const int32_t first = model_find_ip(model, model[i].first);
                model[first].second = model[i].second.substr(cut);
            }
            break;
        }
        // Compared after each edit, so that a difference shows at the step that caused it.
        check_equal(*list, model);
        ZEL_FUZZ_CHECK(ZelFindItem_EqualIP(a.c_str(), list->items, list->count) == model_find_ip(model, a));
        ZEL_FUZZ_CHECK(ZelFindItem_Similar(b.c_str(), list->items, list->count) ==
                       model_find_similar(model, b));
    }
    ZelDeleteComputerList(&list);
    return 0;
}
