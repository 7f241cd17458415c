// The ZelCommon stand-in that ships beside the library.
#include "ZelCommon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(ZelCommon, ChompRemovesEveryTrailingCrAndLf)
{
    const std::pair<const char *, const char *> cases[] = {
        {"name\n", "name"},   {"name\r\n", "name"}, {"name\r\r\n\n", "name"},
        {"name", "name"},     {"\r\n", ""},         {"", ""},
        {"a\rb\n", "a\rb"},   {"name \t\n", "name \t"},
    };
    for (const auto &[input, expected] : cases) {
        SCOPED_TRACE(input);
        std::string text = input;
        EXPECT_EQ(ZelChomp(text.data()), text.data());
        EXPECT_STREQ(text.c_str(), expected);
    }
}

TEST(ZelCommon, FreeAndClearNullsTheVariableAndTheCount)
{
    auto *block = static_cast<int *>(ZelAlloc(16));
    ASSERT_NE(block, nullptr);
    int32_t count = 4;
    ZelFreeAndClear(&block, &count);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(count, 0);
    ZelFreeAndClear(&block, nullptr); // already null: left alone
    EXPECT_EQ(block, nullptr);
    ZelFreeAndClear(nullptr, nullptr);
}

TEST(ZelCommon, BlocksPassBetweenTheServices)
{
    char *text = ZelStrDup("10.0.0.1");
    ASSERT_NE(text, nullptr);
    text = static_cast<char *>(ZelRealloc(text, 4));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::memcmp(text, "10.0", 4), 0) << "contents kept up to the smaller size";
    ZelFreeAndClear(&text, nullptr);

    void *fresh = ZelRealloc(nullptr, 8);
    EXPECT_NE(fresh, nullptr);
    ZelFreeAndClear(&fresh, nullptr);
    void *empty = ZelAlloc(0);
    EXPECT_NE(empty, nullptr) << "null only for failure";
    ZelFreeAndClear(&empty, nullptr);
}

TEST(ZelCommon, RefusesWhatItCannotServe)
{
    SetLastError(0);
    EXPECT_EQ(ZelAlloc(-1), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(0);
    EXPECT_EQ(ZelStrDup(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    void *block = ZelAlloc(8);
    SetLastError(0);
    EXPECT_EQ(ZelRealloc(block, -1), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ZelFreeAndClear(&block, nullptr); // the failed resize left it intact
    EXPECT_EQ(ZelChomp(nullptr), nullptr);
}

} // namespace
