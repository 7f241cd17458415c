// The ZelCommon stand-in that ships beside the library.
#include "ZelCommon.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#  include <windows.h>
#else
#  include <sys/mman.h>
#  include <sys/resource.h>
#  include <unistd.h>
#endif

// Under a sanitizer a block that cannot be had is null, as it is without
// one, rather than the end of the program.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char *__tsan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// While it lives, the host heap cannot give a block of INT32_MAX bytes:
// on Linux the address space is limited to a little above what the process
// uses; on 32-bit Windows every free stretch of 1 GiB or more is reserved.
// Reserving all of 64-bit Windows' address space takes Wine some 20 s, so
// there it is not done.
class HeapShortage {
public:
    HeapShortage()
    {
#if defined(_WIN64)
#elif defined(_WIN32)
        while (void *stretch = VirtualAlloc(nullptr, SIZE_T{1} << 30, MEM_RESERVE, PAGE_NOACCESS))
            reserved_.push_back(stretch);
        in_force_ = true;
#else
        unsigned long pages = 0;
        if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%lu", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        if (pages == 0 || getrlimit(RLIMIT_AS, &saved_) != 0)
            return;
        rlimit limit = saved_;
        limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                         (rlim_t{256} << 20);
        if (saved_.rlim_cur != RLIM_INFINITY && saved_.rlim_cur < limit.rlim_cur)
            limit.rlim_cur = saved_.rlim_cur;
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            return;
        // An emulator such as qemu-user takes the limit without applying it:
        // then the shortage is not there, and the test must say so.
        void *probe = mmap(nullptr, std::size_t{1} << 30, PROT_NONE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (probe != MAP_FAILED) {
            munmap(probe, std::size_t{1} << 30);
            setrlimit(RLIMIT_AS, &saved_);
            return;
        }
        in_force_ = true;
#endif
    }
    HeapShortage(const HeapShortage &) = delete;
    HeapShortage &operator=(const HeapShortage &) = delete;
    ~HeapShortage()
    {
#ifdef _WIN32
        for (void *stretch : reserved_)
            VirtualFree(stretch, 0, MEM_RELEASE);
#else
        if (in_force_)
            setrlimit(RLIMIT_AS, &saved_);
#endif
    }

    explicit operator bool() const { return in_force_; }

private:
    bool in_force_ = false;
#ifdef _WIN32
    std::vector<void *> reserved_;
#else
    rlimit saved_{};
#endif
};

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

TEST(ZelCommon, StrDupCopiesTheWholeText)
{
    for (const char *text : {"10.0.0.1\tbuilding-7-printer", "x", ""}) {
        SCOPED_TRACE(text);
        char *copy = ZelStrDup(text);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, text);
        EXPECT_EQ(std::memcmp(copy, text, std::strlen(text) + 1), 0) << "every byte and the NUL";
        ZelFreeAndClear(&copy, nullptr);
    }
}

// A block that cannot be had is null with ERROR_NOT_ENOUGH_MEMORY (8), and a
// resize that fails leaves the old block as it was.
TEST(ZelCommon, BlockThatCannotBeHadIsNullWith8)
{
    char *block = ZelStrDup("kept");
    ASSERT_NE(block, nullptr);
    void *huge = nullptr;
    void *resized = nullptr;
    unsigned int alloc_error = 0;
    unsigned int realloc_error = 0;
    {
        const HeapShortage shortage;
        if (!shortage) {
            ZelFreeAndClear(&block, nullptr);
            GTEST_SKIP() << "cannot make the heap run short here";
        }
        SetLastError(0);
        huge = ZelAlloc(INT32_MAX);
        alloc_error = GetLastError();
        SetLastError(0);
        resized = ZelRealloc(block, INT32_MAX);
        realloc_error = GetLastError();
    }
    EXPECT_EQ(huge, nullptr);
    EXPECT_EQ(alloc_error, ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(resized, nullptr);
    EXPECT_EQ(realloc_error, ERROR_NOT_ENOUGH_MEMORY);
    if (resized != nullptr) // the old block is gone: go on with the new one
        block = static_cast<char *>(resized);
    EXPECT_STREQ(block, "kept");
    ZelFreeAndClear(&huge, nullptr);
    ZelFreeAndClear(&block, nullptr);
}

// A resize to 0 bytes is a success with a block of its own: null would tell
// the caller to go on with the old block, which must then still be there.
TEST(ZelCommon, ReallocToZeroGivesABlock)
{
    char *block = ZelStrDup("10.0.0.1");
    ASSERT_NE(block, nullptr);
    void *resized = ZelRealloc(block, 0);
    ASSERT_NE(resized, nullptr);
    resized = ZelRealloc(resized, 4);
    ASSERT_NE(resized, nullptr) << "the block lives on";
    ZelFreeAndClear(&resized, nullptr);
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
