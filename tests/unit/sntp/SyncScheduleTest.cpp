/*
 * Checks the pure rules that schedule time synchronisation: how a minute setting is clamped and
 * turned into a 64-bit period, when a timer tick synchronises or kills the timer, and how
 * SteppedPeriod splits a period into timer steps of at most INT32_MAX milliseconds. It fires once
 * when the last step of each period ends.
 */
#include <gtest/gtest.h>

#include <climits>

#include "proto/sntp/SyncSchedule.h"

namespace viv::sntp {
namespace {

TEST(SyncSchedule, MinutesClampedAndPeriodIn64Bits) {
    // Each row gives a raw minute setting, the value it clamps to within 1..99999, and the period
    // of 60000 ms per clamped minute. For example, 35792 * 60000 = 2147520000 is past INT32_MAX,
    // so the period must be computed in 64 bits.
    struct Case {
        long long minutes;
        int clamped;
        int64_t periodMs;
    } cases[] = {
        {-5, 1, 60000},
        {0, 1, 60000},
        {1, 1, 60000},
        {1200, 1200, 72000000},
        {35791, 35791, 2147460000},
        {35792, 35792, 2147520000},  // beyond a 32-bit period
        {99999, 99999, 5999940000},
        {100000, 99999, 5999940000},
        {LLONG_MAX, 99999, 5999940000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clampSyncMinutes(c.minutes), c.clamped) << c.minutes;
        EXPECT_EQ(syncPeriodMs(c.minutes), c.periodMs) << c.minutes;
    }
}

TEST(SyncSchedule, TimerRunsOnlyWhenOnAndAwake) {
    // Only the first flag true with the second false synchronises; the other three combinations
    // kill the timer.
    EXPECT_EQ(onSyncTimer(true, false), SyncTimerAction::Synchronise);
    EXPECT_EQ(onSyncTimer(true, true), SyncTimerAction::Kill);
    EXPECT_EQ(onSyncTimer(false, false), SyncTimerAction::Kill);
    EXPECT_EQ(onSyncTimer(false, true), SyncTimerAction::Kill);
}

TEST(SteppedPeriod, LongPeriodsRunInSteps) {
    // The 99999-minute period of 5999940000 ms runs as steps of INT32_MAX, INT32_MAX and
    // 1704972706. After the third step expires it fires and starts the next period with INT32_MAX
    // again.
    SteppedPeriod p(syncPeriodMs(99999));
    EXPECT_EQ(p.start(), INT32_MAX);
    int64_t total = INT32_MAX;
    int fires = 0;
    for (int i = 0; i < 6; ++i) {
        auto e = p.stepExpired();
        if (e.fire) {
            ++fires;
            EXPECT_EQ(total, 5999940000) << "fired after " << total << " ms";
            // The sum restarts at zero and then takes the new period's first step on the next
            // line, so the next fire again sees exactly one full period.
            total = 0;
        }
        ASSERT_GT(e.nextStepMs, 0);
        ASSERT_LE(e.nextStepMs, INT32_MAX);
        total += e.nextStepMs;
    }
    EXPECT_EQ(fires, 2);  // each period of three steps fires once

    SteppedPeriod shortPeriod(60000);
    // A period that fits in one step fires on every expiry and repeats the same step.
    EXPECT_EQ(shortPeriod.start(), 60000);
    auto e = shortPeriod.stepExpired();
    EXPECT_TRUE(e.fire);
    EXPECT_EQ(e.nextStepMs, 60000);
}

}  // namespace
}  // namespace viv::sntp
