// The ZelCommon stand-in's blocks come from the heap its build chose
// (ZEL_COMMON_HEAP), so the mimalloc build really runs on mimalloc and the
// libc build, which the checkers rely on, never does.
#include "ZelCommon.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <dlfcn.h>

namespace {

TEST(ZelCommonHeap, BlocksComeFromTheChosenHeap)
{
    using InHeap = bool (*)(const void *);
    const auto in_mimalloc = reinterpret_cast<InHeap>(dlsym(RTLD_DEFAULT, "mi_is_in_heap_region"));
    void *block = ZelAlloc(24);
    char *text = ZelStrDup("10.0.0.1");
    void *resized = ZelRealloc(ZelAlloc(8), 4096);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(resized, nullptr);
#ifdef ZEL_TEST_HEAP_MIMALLOC
    ASSERT_NE(in_mimalloc, nullptr) << "mimalloc is not loaded";
    EXPECT_TRUE(in_mimalloc(block));
    EXPECT_TRUE(in_mimalloc(text));
    EXPECT_TRUE(in_mimalloc(resized));
#else
    EXPECT_EQ(in_mimalloc, nullptr) << "a libc build loads mimalloc";
#endif
    ZelFreeAndClear(&block, nullptr);
    ZelFreeAndClear(&text, nullptr);
    ZelFreeAndClear(&resized, nullptr);
}

} // namespace
#endif
