// Allocation-failure sweeps in the manner of SQLite's: fail the first
// request of an operation, then the second, and so on, until an armed
// failure no longer fires; each run must leave no block behind.
#pragma once

#include "ZelCommonDouble.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace zeltest {

enum class Failing {
    Once,       // the armed request alone
    FromThenOn, // the armed request and every later one: memory stays short
};

inline void PrintTo(Failing mode, std::ostream *os)
{
    *os << (mode == Failing::Once ? "once" : "from then on");
}

// One run of a sweep. The run arms its failure just before the operation
// it sweeps, so that the setup before it gets its blocks, and checks the
// result against fired().
class FailurePoint {
public:
    FailurePoint(long request, Failing mode) : request_(request), mode_(mode) {}

    long request() const { return request_; }

    // Restarts the double's counts and arms request() from now.
    void arm() const
    {
        ZelDoubleReset();
        if (mode_ == Failing::Once)
            ZelDoubleFailRequest(request_);
        else
            ZelDoubleFailFrom(request_);
        armed_ = true;
    }
    bool armed() const { return armed_; }

    // Whether the armed failure fired: false on the sweep's last run, where
    // the operation got every block it asked for and must fully succeed.
    bool fired() const { return ZelDoubleFailures() > 0; }

private:
    long request_;
    Failing mode_;
    mutable bool armed_ = false;
};

// Runs run for request 1, 2, ... until the armed failure no longer fires,
// and returns how many failure points fired: the operation's count of
// requests. A run that leaks, or never arms, fails the test; the sweep
// stops at the first failing run, which tells the story.
inline long sweep(Failing mode, const std::function<void(const FailurePoint &)> &run)
{
    constexpr long kMostPoints = 100000;
    const bool failed_before = ::testing::Test::HasFailure();
    for (long request = 1; request <= kMostPoints; ++request) {
        SCOPED_TRACE((mode == Failing::Once ? "request " : "requests from ") +
                     std::to_string(request));
        const long live = ZelDoubleLiveBlocks();
        const FailurePoint point{request, mode};
        run(point);
        const bool fired = point.fired();
        ZelDoubleReset();
        EXPECT_TRUE(point.armed()) << "the run never armed its failure";
        EXPECT_EQ(ZelDoubleLiveBlocks(), live) << "blocks leaked";
        if (!fired || (!failed_before && ::testing::Test::HasFailure()))
            return request - 1;
    }
    ADD_FAILURE() << "still failing after " << kMostPoints << " points";
    return kMostPoints;
}

} // namespace zeltest
