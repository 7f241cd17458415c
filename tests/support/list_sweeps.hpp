// The sweep of a list read, shared by the reader's tests and the
// allocation-failure table.
#pragma once

#include "sweep.hpp"
#include "test_support.hpp"

#include <string>

namespace zeltest {

inline constexpr long kItemRequests = 3; // the record and its two texts

inline Computers all_but(const Computers &all, long dropped)
{
    Computers out = all;
    out.erase(out.begin() + dropped);
    return out;
}

// Fails each request of ZelCreateComputerList over input, whose computers
// are all, and returns how many failure points there were. The list record
// comes first and its array last; either failing fails the call, and
// memory that stays short fails the array too. An item's request only
// drops its line.
inline long sweep_list_read(const std::string &input, const Computers &all, Failing mode)
{
    const long array_request = 2 + kItemRequests * static_cast<long>(all.size());
    return sweep(mode, [&](const FailurePoint &at) {
        Stream stream{input};
        ZelComputerList *slot = nullptr;
        SetLastError(kSentinelError);
        at.arm();
        const int32_t result = ZelCreateComputerList(stream, &slot);
        List list{slot};
        if (!at.fired()) {
            ASSERT_EQ(result, 1);
            EXPECT_EQ(computers_of(*list), all);
            return;
        }
        if (at.request() == 1 || at.request() == array_request || mode == Failing::FromThenOn) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(slot, nullptr);
            EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
            return;
        }
        ASSERT_EQ(result, 1);
        EXPECT_EQ(computers_of(*list), all_but(all, (at.request() - 2) / kItemRequests));
        expect_well_formed(*list);
    });
}

} // namespace zeltest
