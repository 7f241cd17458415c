// The module's edge: null arguments, the last-error code, and threads.
#include "test_support.hpp"

#include <cstring>
#include <functional>
#include <thread>

namespace zeltest {
namespace {

// Runs the library's calls at their edges and checks return value, last-error code and side
// effects together. Null arguments go through a table of closures that one loop runs, with a
// sentinel code set before each, so an untouched code can be told from one set to 87. Successful
// calls must leave the sentinel alone, and a strtok sequence must survive a read. The thread test
// first reads its inputs on one thread, then compares what concurrent readers get with that, and
// joins them before looking at the results.
struct NullCase {
    const char *call;
    // Brings unlike return types to long so one loop can compare them: a pointer becomes 1 or 0,
    // and a void call gives a fixed 0, so for those rows the last-error code is the real check.
    std::function<long()> run;
    // The finders fail with -1, because 0 is a valid index; the other rows give 0.
    long failure;
    // False means the sentinel must still be there, which is stricter than merely not finding 87.
    bool sets_87;
};

class NullArguments : public ZelTest {};

TEST_F(NullArguments, FailWithTheirKindsValueAnd87OnlyWhereDocumented)
{
    // The stream and the list are valid, so in each row that uses them the null argument alone
    // accounts for the failure.
    Stream stream{"1\ta\n"};
    List list = read_list("1\ta\n");
    ZelComputerList *list_slot = nullptr;
    ZelComputerItem *items[1] = {};
    int32_t count = 1;
    char buffer[64] = {};
    int32_t size = sizeof buffer;
    // A valid slot that holds null, unlike a null slot: releasing through &null_list leaves the
    // code alone, while passing nullptr itself sets 87.
    ZelComputerList *null_list = nullptr;
    ZelComputerItem **null_items = nullptr;

    // The closures capture locals by reference and run only in the loop below, so list->items is
    // read at that point, not while the table is built.
    const NullCase cases[] = {
        {"CreateComputerItem(null, ip)", [] { return ZelCreateComputerItem(nullptr, "1") ? 1L : 0L; }, 0, false},
        {"CreateComputerItem(name, null)", [] { return ZelCreateComputerItem("a", nullptr) ? 1L : 0L; }, 0, false},
        {"DeleteComputerItem(null)", [] { ZelDeleteComputerItem(nullptr); return 0L; }, 0, false},
        {"DeleteComputerItemArray(null, 1)", [] { ZelDeleteComputerItemArray(nullptr, 1); return 0L; }, 0, true},
        {"DeleteComputerList(null)", [] { ZelDeleteComputerList(nullptr); return 0L; }, 0, true},
        {"DeleteComputerList(&null)", [&] { ZelDeleteComputerList(&null_list); return 0L; }, 0, false},
        {"CreateComputerItemArray(null, ...)", [&] { return long{ZelCreateComputerItemArray(nullptr, items, &count)}; }, 0, true},
        {"CreateComputerItemArray(s, null, ...)", [&] { return long{ZelCreateComputerItemArray(stream, nullptr, &count)}; }, 0, true},
        {"CreateComputerItemArray(s, a, null)", [&] { return long{ZelCreateComputerItemArray(stream, items, nullptr)}; }, 0, true},
        {"CreateComputerList(null, slot)", [&] { return long{ZelCreateComputerList(nullptr, &list_slot)}; }, 0, true},
        {"CreateComputerList(s, null)", [&] { return long{ZelCreateComputerList(stream, nullptr)}; }, 0, true},
        {"FindItem_EqualIP(null, ...)", [&] { return long{ZelFindItem_EqualIP(nullptr, list->items, list->count)}; }, -1, false},
        {"FindItem_EqualIP(ip, null, 1)", [&] { return long{ZelFindItem_EqualIP("1", null_items, 1)}; }, -1, false},
        {"FindItem_Similar(null, ...)", [&] { return long{ZelFindItem_Similar(nullptr, list->items, list->count)}; }, -1, false},
        {"FindItem_Similar(t, null, 1)", [&] { return long{ZelFindItem_Similar("a", null_items, 1)}; }, -1, false},
        {"AddComputerItem(null, ...)", [] { return long{ZelAddComputerItem(nullptr, "a", "1")}; }, 0, false},
        {"AddComputerItem(l, null, ip)", [&] { return long{ZelAddComputerItem(list.get(), nullptr, "1")}; }, 0, false},
        {"AddComputerItem(l, name, null)", [&] { return long{ZelAddComputerItem(list.get(), "a", nullptr)}; }, 0, false},
        {"RemoveComputerItem(null, ...)", [] { return long{ZelRemoveComputerItem(nullptr, "", "1")}; }, 0, false},
        {"RemoveComputerItem(l, null, ip)", [&] { return long{ZelRemoveComputerItem(list.get(), nullptr, "1")}; }, 0, false},
        {"RemoveComputerItem(l, x, null)", [&] { return long{ZelRemoveComputerItem(list.get(), "", nullptr)}; }, 0, false},
        {"RemoveComputerItem2(null, t)", [] { return long{ZelRemoveComputerItem2(nullptr, "1")}; }, 0, false},
        {"RemoveComputerItem2(l, null)", [&] { return long{ZelRemoveComputerItem2(list.get(), nullptr)}; }, 0, false},
        {"Text2BinComputerList(null, ...)", [&] { return long{ZelText2BinComputerList(nullptr, buffer, &size)}; }, 0, true},
        {"Text2BinComputerList(s, null, ...)", [&] { return long{ZelText2BinComputerList(stream, nullptr, &size)}; }, 0, true},
        {"Text2BinComputerList(s, b, null)", [&] { return long{ZelText2BinComputerList(stream, buffer, nullptr)}; }, 0, true},
    };

    // Reading the list above already took blocks; counting starts afresh here so that the 0
    // expected after the loop covers the null calls alone.
    ZelDoubleReset();
    for (const NullCase &c : cases) {
        SCOPED_TRACE(c.call);
        // Set again for every row, since a row that sets 87 would otherwise leave it for the next.
        SetLastError(kSentinelError);
        EXPECT_EQ(c.run(), c.failure);
        EXPECT_EQ(GetLastError(), c.sets_87 ? ERROR_INVALID_PARAMETER : kSentinelError);
    }
    EXPECT_EQ(ZelDoubleRequests(), 0) << "no null call obtains a block";
    EXPECT_EQ(computers_of(*list), (Computers{{"1", "a"}})) << "no null call changes the list";
    EXPECT_EQ(stream.rest(), "1\ta\n") << "no null call reads the stream";
}

TEST_F(NullArguments, SuccessDoesNotClearTheLastError)
{
    Stream stream{"1\ta\n2\tb\n"};
    ZelComputerList *list = nullptr;
    // Set once for the whole sequence: after a step changes the code, the later checks fail too,
    // so the first message names the step at fault.
    SetLastError(kSentinelError);
    ASSERT_EQ(ZelCreateComputerList(stream, &list), 1);
    EXPECT_EQ(GetLastError(), kSentinelError) << "reading";
    ZelComputerItem *item = ZelCreateComputerItem("c", "3");
    EXPECT_EQ(GetLastError(), kSentinelError) << "making an item";
    ZelDeleteComputerItem(&item);
    EXPECT_EQ(GetLastError(), kSentinelError) << "releasing an item";
    ZelDeleteComputerList(&list);
    EXPECT_EQ(GetLastError(), kSentinelError) << "releasing a list";
}

// The reader keeps its place in a line per call: a caller's own strtok
// sequence, begun before a read on the same thread, goes on where it was
// after it. A reader that shared strtok's position would cut it short.
using Tokenizer = ZelTest;

TEST_F(Tokenizer, ACallersStrtokKeepsItsPlaceAcrossEachReader)
{
    const std::string input = "10.0.0.1\tPC-A\n10.0.0.2\tPC-B\tspare\n";
    const std::function<void()> readers[] = {
        [&] { List list = read_list(input); EXPECT_EQ(list->count, 2); },
        [&] {
            Stream stream{input};
            ZelComputerItem *items[2];
            // Goes in as the room in items and comes back as the number of items made; the release
            // below needs that second value.
            int32_t count = 2;
            // A failed ASSERT leaves this lambda, not the test, so the strtok checks after read()
            // still run.
            ASSERT_EQ(ZelCreateComputerItemArray(stream, items, &count), 1);
            EXPECT_EQ(count, 2);
            ZelDeleteComputerItemArray(items, count);
        },
        [&] {
            Stream stream{input};
            std::vector<unsigned char> buffer(1024);
            int32_t size = static_cast<int32_t>(buffer.size());
            EXPECT_EQ(ZelText2BinComputerList(stream, buffer.data(), &size), 1);
        },
    };
    for (const auto &read : readers) {
        // strtok writes a NUL over each comma it stops at, so the text must be a writable array,
        // made anew for each reader.
        char mine[] = "alpha,beta,gamma";
        ASSERT_STREQ(std::strtok(mine, ","), "alpha");
        read();
        const char *next = std::strtok(nullptr, ",");
        ASSERT_NE(next, nullptr) << "the reader moved strtok's position";
        EXPECT_STREQ(next, "beta");
        const char *last = std::strtok(nullptr, ",");
        ASSERT_NE(last, nullptr);
        EXPECT_STREQ(last, "gamma");
    }
}

// Readers on several threads at once get what one thread gets, and each
// thread keeps its own last-error code: a successful read leaves it as it
// was, whatever the other threads do, and 87 set on one thread stays there.
TEST(Threads, ReadersOnSeveralThreadsDoNotDisturbOneAnother)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 50;
    auto input_for = [](int t) {
        std::string text;
        for (int i = 0; i < 64; ++i)
            text += "\t10." + std::to_string(t) + ".0." + std::to_string(i) + "\t\thost-" +
                    std::to_string(t) + "-" + std::to_string(i) + "\textra\n";
        return text;
    };
    std::vector<Computers> expected(kThreads);
    for (int t = 0; t < kThreads; ++t)
        expected[t] = computers_of(*read_list(input_for(t)));

    // One element per thread and no resizing while they run, so the threads write here without a
    // lock.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::string> wrong_codes(kThreads); // each thread's first: where, and what
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop goes on changing it; the rest is captured by reference and
        // outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            // 1000 to 1007, so a code from another thread is recognisable and none equals 87.
            const unsigned int mine = 1000u + static_cast<unsigned int>(t);
            auto check_code = [&](unsigned int wanted, int round, const char *step) {
                // Read before any string is built, as an allocation might change the code.
                const unsigned int found = GetLastError();
                if (found != wanted && wrong_codes[t].empty())
                    wrong_codes[t] = "round " + std::to_string(round) + ", " + step + ": code " +
                                     std::to_string(found) + ", not " + std::to_string(wanted);
            };
            for (int round = 0; round < kRounds; ++round) {
                Stream stream{input_for(t)};
                // Set after the stream: the C runtime may touch the code.
                SetLastError(mine);
                ZelComputerList *raw = nullptr;
                if (ZelCreateComputerList(stream, &raw) != 1) {
                    ++mismatches[t];
                    continue;
                }
                check_code(mine, round, "after a read"); // before this thread runs anything else
                List list{raw};
                if (computers_of(*list) != expected[t])
                    ++mismatches[t];
                // Even threads set 87 while odd ones keep reading, so a code shared between
                // threads would show up in the odd threads' checks.
                if (t % 2 == 0) {
                    ZelDeleteComputerList(nullptr); // 87, on this thread only
                    check_code(ERROR_INVALID_PARAMETER, round, "after a null release");
                }
            }
        });
    }
    // Joining makes the threads' writes visible here and ends their use of the captured locals.
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
        EXPECT_EQ(wrong_codes[t], "") << "thread " << t;
    }
    EXPECT_EQ(ZelDoubleLiveBlocks(), 0);
}

} // namespace
} // namespace zeltest
