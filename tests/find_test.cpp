// Looking computers up by IP address, or by IP address or name.
#include "test_support.hpp"

#include <cctype>
#include <clocale>

namespace zeltest {
namespace {

struct FindCase {
    const char *text;
    int32_t equal_ip;
    int32_t similar;
};

// 0 host01/Host01, 1 10.0.0.1/PC-A, 2 10.0.0.01/É (Latin-1), 3 10.0.0.1/PC-B,
// 4 pc-a/10.0.0.9: an IP address that an earlier item's name matches,
// 5 10.0.0.10/[x]: '[' and '{' are one bit apart, as 'A' and 'a' are.
const char kFile[] =
    "host01\tHost01\n"
    "10.0.0.1\tPC-A\n"
    "10.0.0.01\t\xC9\n"
    "10.0.0.1\tPC-B\n"
    "pc-a\t10.0.0.9\n"
    "10.0.0.10\t[x]\n";

const FindCase kFindCases[] = {
    {"host01", 0, 0},
    {"HOST01", -1, 0},     // names fold case, IP addresses do not
    {"10.0.0.1", 1, 1},    // the lower of two equal IP addresses
    {"10.0.0.01", 2, 2},   // IP addresses are texts, not numbers
    {"pc-a", 4, 1},        // an earlier name beats a later IP address
    {"PC-a", -1, 1},
    {"pc-b", -1, 3},
    {"\xC9", -1, 2},       // a byte outside A to Z matches only itself
    {"\xE9", -1, -1},
    {"10.0.0.9", -1, 4},   // found by name
    {"PC-A ", -1, -1},     // the whole text must match
    {"PC-", -1, -1},
    {"", -1, -1},
    {"[X]", -1, 5},
    {"{x]", -1, -1},      // only letters fold
};

class Find : public ZelTest {};

TEST_F(Find, RulesAsATable)
{
    List list = read_list(kFile);
    ASSERT_EQ(list->count, 6);
    for (const FindCase &c : kFindCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ZelFindItem_EqualIP(c.text, list->items, list->count), c.equal_ip);
        EXPECT_EQ(ZelFindItem_Similar(c.text, list->items, list->count), c.similar);
    }
}

// Puts the C library's character classes back when the test ends, however
// it ends.
class LocaleGuard {
public:
    LocaleGuard() : previous_(std::setlocale(LC_CTYPE, nullptr)) {}
    LocaleGuard(const LocaleGuard &) = delete;
    LocaleGuard &operator=(const LocaleGuard &) = delete;
    ~LocaleGuard() { std::setlocale(LC_CTYPE, previous_.c_str()); }

private:
    std::string previous_;
};

// Whether tolower folds beyond ASCII here. The byte is read at run time:
// a compiler may fold tolower of a constant as the C locale would.
bool locale_folds_latin1()
{
    volatile int e_acute = 0xC9;
    return std::tolower(e_acute) == 0xE9;
}

TEST_F(Find, FoldingIgnoresTheLocale)
{
    List list = read_list(kFile);
    const LocaleGuard guard;
    if ((std::setlocale(LC_CTYPE, "de_DE.ISO-8859-1") == nullptr &&
         std::setlocale(LC_CTYPE, "German_Germany.1252") == nullptr) ||
        !locale_folds_latin1())
        GTEST_SKIP() << "no Latin-1 locale that folds \\xC9 on this machine";
    EXPECT_EQ(ZelFindItem_Similar("\xE9", list->items, list->count), -1);
    EXPECT_EQ(ZelFindItem_Similar("pc-b", list->items, list->count), 3);
}

TEST_F(Find, CountsAndArraysThatHoldNothing)
{
    List list = read_list(kFile);
    for (int32_t count : {0, -1, INT32_MIN}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(ZelFindItem_EqualIP("host01", list->items, count), -1);
        EXPECT_EQ(ZelFindItem_Similar("host01", list->items, count), -1);
    }
    // The count bounds the search even where the array goes on.
    EXPECT_EQ(ZelFindItem_EqualIP("pc-a", list->items, 4), -1);
    EXPECT_EQ(ZelFindItem_Similar("10.0.0.9", list->items, 4), -1);
}

TEST_F(Find, NullEntriesAndNullTextsArePassedOver)
{
    ZelComputerItem no_ip{const_cast<char *>("target"), nullptr};
    ZelComputerItem no_name{nullptr, const_cast<char *>("10.0.0.1")};
    ZelComputerItem both{const_cast<char *>("target"), const_cast<char *>("10.0.0.1")};
    ZelComputerItem *items[] = {nullptr, &no_ip, &no_name, nullptr, &both};

    EXPECT_EQ(ZelFindItem_EqualIP("10.0.0.1", items, 5), 2);
    EXPECT_EQ(ZelFindItem_Similar("TARGET", items, 5), 1);
    EXPECT_EQ(ZelFindItem_Similar("10.0.0.1", items, 5), 2);
    EXPECT_EQ(ZelFindItem_EqualIP("absent", items, 5), -1);
    EXPECT_EQ(ZelFindItem_Similar("absent", items, 5), -1);
}

TEST_F(Find, WorksOnAnArrayFilledByTheReader)
{
    Stream stream{kFile};
    ZelComputerItem *items[5];
    int32_t count = 5;
    ASSERT_EQ(ZelCreateComputerItemArray(stream, items, &count), 1);
    EXPECT_EQ(ZelFindItem_EqualIP("10.0.0.01", items, count), 2);
    EXPECT_EQ(ZelFindItem_Similar("pc-b", items, count), 3);
    ZelDeleteComputerItemArray(items, count);
}

} // namespace
} // namespace zeltest
