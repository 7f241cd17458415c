// How much of its caller's stack each exported function takes, with the
// shipped ZelCommon and this platform's C runtime below it: measured by
// marking the stack below a call and finding the deepest byte it changed,
// and shown by running each call with no more than the stated room of
// stack above a no-access fence.
#include "ZelComputerItem.h"
#include "stream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <malloc.h>
#include <windows.h>
#else
#include <alloca.h>
#include <csignal>
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define ZEL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEL_TEST_ASAN 1
#endif
#endif

#define ZEL_TEST_NOINLINE __attribute__((noinline))

namespace {

using zeltest::Stream;

// The figures the header's conventions state.
constexpr std::size_t kStatedRoom = sizeof(void *) == 4 ? 28 * 1024 : 48 * 1024;

// Enough to hold any call twice over: a call that reaches the end of the
// marked bytes is reported as too deep, not measured.
constexpr std::size_t kMarked = 128 * 1024;
constexpr unsigned char kMark = 0xA5;

// AddressSanitizer pads every frame with red zones and moves locals to a
// stack of its own: the figures are for builds without it. (ThreadSanitizer
// adds little, and its build runs these tests.)
#ifdef ZEL_TEST_ASAN
#define ZEL_SKIP_UNDER_ASAN() \
    GTEST_SKIP() << "AddressSanitizer enlarges every frame: the figures are for builds without it"
#else
#define ZEL_SKIP_UNDER_ASAN() (void)0
#endif

// Lines that take every path of the reader: leading and doubled TABs, a
// third field, a line of no fields, a CR, a line longer than one read.
std::string input()
{
    return "10.0.0.1\tPC-A\n\t\t10.0.0.2\t\tpc-b\tspare\n\n\t\t\nno tab here\n10.0.0.3\tPC-C\r\n" +
           std::string(5000, 'x') + "\t" + "long\n" + "10.0.0.4\tpc-d";
}

// Everything one call needs, made before it runs; each call uses the
// function's deepest path (a read of the whole input, an append that grows
// the array, a removal that closes a gap).
struct Scene {
    Stream stream{input()};
    ZelComputerList *list = nullptr;
    ZelComputerItem *item = nullptr;
    ZelComputerItem *items[8] = {};
    int32_t count = 8;
    std::vector<unsigned char> image = std::vector<unsigned char>(64 * 1024);
    int32_t size = 64 * 1024;

    explicit Scene(bool with_list)
    {
        Stream setup{input()};
        if (with_list && ZelCreateComputerList(setup, &list) != 1)
            ADD_FAILURE() << "cannot read the list";
    }
    ~Scene()
    {
        ZelDeleteComputerList(&list);
        ZelDeleteComputerItem(&item);
        ZelDeleteComputerItemArray(items, 8);
    }
};

struct Call {
    const char *name;
    bool needs_list;
    std::function<void(Scene &)> run;
};

const std::vector<Call> &calls()
{
    // The reads first, with nothing made before them: they bind the
    // library's calls into ZelCommon and the C runtime on first use.
    static const std::vector<Call> all = {
        {"ZelCreateComputerList", false,
         [](Scene &s) { EXPECT_EQ(ZelCreateComputerList(s.stream, &s.list), 1); }},
        {"ZelText2BinComputerList", false,
         [](Scene &s) { EXPECT_EQ(ZelText2BinComputerList(s.stream, s.image.data(), &s.size), 1); }},
        {"ZelCreateComputerItemArray", false,
         [](Scene &s) { EXPECT_EQ(ZelCreateComputerItemArray(s.stream, s.items, &s.count), 1); }},
        {"ZelCreateComputerItem", false, [](Scene &s) { s.item = ZelCreateComputerItem("PC-A", "10.0.0.1"); }},
        {"ZelAddComputerItem", true, [](Scene &s) { EXPECT_EQ(ZelAddComputerItem(s.list, "new", "10.9.9.9"), 1); }},
        {"ZelDeleteComputerItem", true,
         [](Scene &s) {
             ZelComputerItem *item = s.list->items[0];
             s.list->items[0] = nullptr;
             ZelDeleteComputerItem(&item);
         }},
        {"ZelDeleteComputerItemArray", true,
         [](Scene &s) { ZelDeleteComputerItemArray(s.list->items, s.list->count); }},
        {"ZelDeleteComputerList", true, [](Scene &s) { ZelDeleteComputerList(&s.list); }},
        {"ZelFindItem_EqualIP", true,
         [](Scene &s) { EXPECT_EQ(ZelFindItem_EqualIP("absent", s.list->items, s.list->count), -1); }},
        {"ZelFindItem_Similar", true,
         [](Scene &s) { EXPECT_EQ(ZelFindItem_Similar("ABSENT", s.list->items, s.list->count), -1); }},
        {"ZelRemoveComputerItem", true,
         [](Scene &s) { EXPECT_EQ(ZelRemoveComputerItem(s.list, "", "10.0.0.1"), 1); }},
        {"ZelRemoveComputerItem2", true, [](Scene &s) { EXPECT_EQ(ZelRemoveComputerItem2(s.list, "pc-b"), 1); }},
    };
    return all;
}

// The one frame every measured or bounded call is made from.
ZEL_TEST_NOINLINE void invoke(const Call &call, Scene &scene)
{
    call.run(scene);
}

// Marks kMarked bytes below the caller's frame, where the next call's
// frames will lie.
ZEL_TEST_NOINLINE void mark(std::uintptr_t *low)
{
    volatile unsigned char area[kMarked];
    for (std::size_t i = 0; i < kMarked; ++i)
        area[i] = kMark;
    *low = reinterpret_cast<std::uintptr_t>(&area[0]);
}

// How many bytes below the marked area's top the call changed.
ZEL_TEST_NOINLINE std::size_t depth_of(const Call &call, Scene &scene)
{
    std::uintptr_t low = 0;
    mark(&low);
    invoke(call, scene);
    const auto *bytes = reinterpret_cast<const volatile unsigned char *>(low);
    std::size_t untouched = 0;
    while (untouched < kMarked && bytes[untouched] == kMark)
        ++untouched;
    return kMarked - untouched;
}

// Each call on a thread of its own, where the runtime and the heap set up
// their per-thread state on first use; ctest runs each case in a process
// of its own, so the first read also binds the library's imports.
TEST(Stack, EveryCallStaysWithinTheStatedRoom)
{
    ZEL_SKIP_UNDER_ASAN();
    std::size_t deepest = 0;
    for (const Call &call : calls()) {
        Scene scene{call.needs_list};
        std::size_t depth = 0;
        std::thread([&] { depth = depth_of(call, scene); }).join();
        EXPECT_LT(depth, kMarked) << call.name << ": deeper than the marked area";
        EXPECT_LE(depth, kStatedRoom) << call.name;
        deepest = std::max(deepest, depth);
        RecordProperty(call.name, static_cast<int>(depth));
        std::printf("%-28s %6zu bytes\n", call.name, depth);
    }
    std::printf("%-28s %6zu bytes of the %zu stated\n", "deepest", deepest, kStatedRoom);
}

std::size_t page_size()
{
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// Makes whole pages of the stack no-access, or readable and writable again.
bool fence(std::uintptr_t low, std::size_t bytes, bool on)
{
    void *const at = reinterpret_cast<void *>(low);
#ifdef _WIN32
    DWORD old;
    return VirtualProtect(at, bytes, on ? PAGE_NOACCESS : PAGE_READWRITE, &old) != 0;
#else
    return mprotect(at, bytes, on ? PROT_NONE : PROT_READ | PROT_WRITE) == 0;
#endif
}

// Runs a call on a thread of its own with the given room of stack and no
// more: the thread fences off the pages below the room and takes all of its
// stack above it, so a call that reaches one byte past the room faults.
class RoomThread {
public:
    explicit RoomThread(std::size_t room) : room_(room) {}

    // The room the call really had: the taking frame makes it a little
    // less than asked, never more.
    std::size_t run(const Call &call, Scene &scene)
    {
        call_ = &call;
        scene_ = &scene;
        std::thread([this] {
            reach();
            take_and_call();
        }).join();
        return given_;
    }

private:
    // A frame that skips the whole fence without touching it would go
    // unnoticed, hence one far larger than any frame here.
    static constexpr std::size_t kFence = 256 * 1024;
    static constexpr std::size_t kReach = kFence + 128 * 1024;

    // Touches the stack down to below the fence, which can only fence pages
    // that are there: a Windows thread's stack grows a page at a time.
    ZEL_TEST_NOINLINE static void reach()
    {
        volatile unsigned char area[kReach];
        for (std::size_t i = kReach; i >= 256; i -= 256)
            area[i - 1] = area[i - 256];
    }

    ZEL_TEST_NOINLINE void take_and_call()
    {
        const std::size_t page = page_size();
        const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        // Below this frame's own locals, on a page boundary.
        const std::uintptr_t floor = (here - room_ - 1024) / page * page;
        if (room_ + kFence + 2048 > kReach || !fence(floor - kFence, kFence, true)) {
            ADD_FAILURE() << "cannot fence the stack";
            return;
        }
        // alloca's block starts where the stack pointer now stands: what
        // lies below it is the call's.
        auto *taken = static_cast<volatile unsigned char *>(alloca(here - floor - room_));
        taken[0] = 0;
        given_ = reinterpret_cast<std::uintptr_t>(taken) - floor;
        invoke(*call_, *scene_);
        EXPECT_TRUE(fence(floor - kFence, kFence, false));
    }

    std::size_t room_;
    const Call *call_ = nullptr;
    Scene *scene_ = nullptr;
    std::size_t given_ = 0;
};

TEST(Stack, EveryCallRunsOnAThreadWithOnlyTheStatedRoom)
{
    ZEL_SKIP_UNDER_ASAN();
    for (const Call &call : calls()) {
        SCOPED_TRACE(call.name);
        Scene scene{call.needs_list};
        RoomThread thread{kStatedRoom};
        const std::size_t given = thread.run(call, scene);
        EXPECT_LE(given, kStatedRoom);
        EXPECT_GE(given, kStatedRoom - 256);
    }
}

// The room is real: with a little less than a read needs, it faults.
TEST(Stack, AReadWithLessRoomThanItNeedsFaults)
{
    ZEL_SKIP_UNDER_ASAN();
#ifdef _WIN32
    GTEST_SKIP() << "a thread that runs out of stack under Wine may end its process with exit "
                    "code 0, which no death test can tell from a pass";
#else
    const Call &read = calls()[0];
    ASSERT_STREQ(read.name, "ZelCreateComputerList");
    // Measured with the library's imports bound, as they are for the read
    // that faults: the first read binds them, which takes stack of its own.
    std::size_t depth = 0;
    std::thread([&] {
        Scene first{false};
        invoke(read, first);
        Scene second{false};
        depth = depth_of(read, second);
    }).join();
    ASSERT_GT(depth, 2048u);
    const auto starved = [&] {
        Scene scene{false};
        RoomThread thread{depth - 1024};
        thread.run(read, scene);
        std::exit(0);
    };
    EXPECT_EXIT(starved(), testing::KilledBySignal(SIGSEGV), "");
#endif
}

} // namespace
