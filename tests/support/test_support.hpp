// What every library test shares: streams made from bytes, lists that
// release themselves, and a fixture that proves nothing leaked.
#pragma once

#include "ZelCommonDouble.h"
#include "ZelComputerItem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zeltest {

// A value no library function sets: a call that leaves the code alone
// leaves this.
inline constexpr unsigned int kSentinelError = 0x5EED;

// A stream holding exactly the given bytes, NULs and CRs included,
// positioned at its start.
class Stream {
public:
    explicit Stream(const std::string &bytes) : file_(make_file())
    {
        if (file_ == nullptr)
            ADD_FAILURE() << "tmpfile failed";
        else if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
                 std::fseek(file_, 0, SEEK_SET) != 0)
            ADD_FAILURE() << "cannot write the stream";
    }
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;
    ~Stream()
    {
        if (file_ != nullptr)
            std::fclose(file_);
    }

    operator FILE *() const { return file_; }

    // What is left to read from the current position.
    std::string rest() const
    {
        std::string out;
        for (int c; (c = std::fgetc(file_)) != EOF;)
            out.push_back(static_cast<char>(c));
        return out;
    }

private:
    static FILE *make_file()
    {
#ifdef _WIN32
        // msvcrt's tmpfile names files from a counter that threads and
        // processes running at once do not share safely.
        char dir[MAX_PATH];
        char path[MAX_PATH];
        if (GetTempPathA(MAX_PATH, dir) == 0 || GetTempFileNameA(dir, "zel", 0, path) == 0)
            return nullptr;
        return std::fopen(path, "w+bD"); // D: deleted when closed
#else
        return std::tmpfile();
#endif
    }

    FILE *file_;
};

using Computer = std::pair<std::string, std::string>; // ip, name
using Computers = std::vector<Computer>;

inline Computers computers_of(ZelComputerItem *const *items, int32_t count)
{
    Computers out;
    for (int32_t i = 0; i < count; ++i) {
        if (items[i] == nullptr) {
            ADD_FAILURE() << "null entry at " << i << " below count " << count;
            continue;
        }
        out.emplace_back(items[i]->ip, items[i]->name);
    }
    return out;
}

struct ListDeleter {
    void operator()(ZelComputerList *list) const { ZelDeleteComputerList(&list); }
};
using List = std::unique_ptr<ZelComputerList, ListDeleter>;

inline Computers computers_of(const ZelComputerList &list)
{
    return computers_of(list.items, list.count);
}

// The list invariants every operation must keep.
inline void expect_well_formed(const ZelComputerList &list)
{
    ASSERT_GE(list.count, 0);
    if (list.items == nullptr) {
        EXPECT_EQ(list.count, 0);
        return;
    }
    for (int32_t i = 0; i < list.count; ++i)
        EXPECT_NE(list.items[i], nullptr) << "entry " << i;
    EXPECT_EQ(list.items[list.count], nullptr) << "closing entry";
    EXPECT_GE(ZelDoubleBlockSize(list.items),
              static_cast<int32_t>(sizeof(ZelComputerItem *)) * (list.count + 1));
}

inline List read_list(const std::string &text)
{
    Stream stream{text};
    ZelComputerList *list = nullptr;
    EXPECT_EQ(ZelCreateComputerList(stream, &list), 1);
    return List{list};
}

// Fails a test that leaves a block of ZelCommon behind, and makes each
// test start with a clean request count and no armed failure.
class ZelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZelDoubleReset();
        live_at_start_ = ZelDoubleLiveBlocks();
    }
    void TearDown() override
    {
        ZelDoubleReset();
        EXPECT_EQ(ZelDoubleLiveBlocks(), live_at_start_) << "blocks leaked";
    }

private:
    long live_at_start_ = 0;
};

} // namespace zeltest
