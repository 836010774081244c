// The wait for a print scheduler that does not answer: retry times and log lines.
#include "app/SchedulerBackoff.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace spoolar {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

TEST(SchedulerBackoff, RetriesAtDoublingIntervalsUpToAMinute)
{
    SchedulerBackoff wait;
    const auto t0 = std::chrono::system_clock::now();
    EXPECT_TRUE(wait.mayTry(t0));
    EXPECT_FALSE(wait.answered(t0)) << "nothing to say while it was never away";

    auto now = t0;
    const auto first = wait.failed(now, "Connection refused");
    ASSERT_TRUE(first);
    EXPECT_THAT(*first, HasSubstr("non raggiungibile (Connection refused)"));
    // Each failed try doubles the interval: 2, 4, 8, 16, 32, then 60 s for good.
    for (const auto interval : {2s, 4s, 8s, 16s, 32s, 60s, 60s}) {
        EXPECT_FALSE(wait.mayTry(now + interval - 1s)) << interval.count();
        EXPECT_TRUE(wait.mayTry(now + interval)) << interval.count();
        now += interval;
        EXPECT_FALSE(wait.failed(now, "")) << "no line before five minutes";
    }
    // 182 s so far; the reminder comes with the first failure five minutes after the first.
    std::optional<std::string> reminder;
    while (!reminder) {
        now += 60s;
        reminder = wait.failed(now, "");
    }
    EXPECT_GE(now - t0, 5min);
    EXPECT_LT(now - t0, 6min);
    EXPECT_THAT(*reminder, HasSubstr("ancora non raggiungibile da 5 min"));

    const auto back = wait.answered(now + 10s);
    ASSERT_TRUE(back);
    EXPECT_THAT(*back, HasSubstr("di nuovo raggiungibile"));
    EXPECT_TRUE(wait.mayTry(now + 10s));
    EXPECT_FALSE(wait.waiting());
    // A new outage starts again at the shortest interval.
    ASSERT_TRUE(wait.failed(now + 20s, ""));
    EXPECT_TRUE(wait.mayTry(now + 22s));
}

TEST(SchedulerBackoff, AClockSetBackDoesNotStopTheTries)
{
    SchedulerBackoff wait;
    const auto t0 = std::chrono::system_clock::now();
    wait.failed(t0, "");
    EXPECT_TRUE(wait.mayTry(t0 - 1h));
}

} // namespace
} // namespace spoolar
