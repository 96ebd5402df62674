// The watch of pexu watch and pexu_watch paced by the library's pacer, on a
// fake clock: it reads at the rate asked, waits for each reading, and stops
// at the end of the time it was given.
#include "bus_commands.h"
#include "fake_clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using pexu_test::FakeClock;

TEST(WatchPacing, ReadsAtTheRateAskedAndWaitsForEachReading) {
    struct Case {
        double rate;
        int milliseconds; // the time one sample call is given
        int expected;     // readings due within it, the first at the start
    };
    for (const Case c : {Case{100, 1000, 101}, Case{1000, 50, 51}, Case{10, 250, 3}, Case{0.5, 1000, 1}}) {
        FakeClock clock;
        clock.wakeLatency = 2000; // 2 us
        pexucmd::Watch watch({888, 1, 0, 0}, 1, 4, c.rate);
        const std::vector<pexucmd::Watch::Reading> readings =
            watch.sample(100000, std::chrono::milliseconds(c.milliseconds));
        ASSERT_EQ(static_cast<int>(readings.size()), c.expected) << c.rate << " per second";
        for (std::size_t k = 0; k < readings.size(); ++k)
            EXPECT_NEAR(readings[k].seconds, static_cast<double>(k) / c.rate, 5e-6) << "reading " << k;
        // One sleep at least before each reading after the first, and the
        // time given is used up: a watch that never waits fails both.
        EXPECT_GE(static_cast<int>(clock.sleeps.size()), c.expected - 1) << c.rate << " per second";
        EXPECT_EQ(watch.readings(), c.expected);
        EXPECT_EQ(watch.failures(), c.expected); // no port is bound
    }
}

TEST(WatchPacing, ASecondSampleGoesOnWithTheSameSchedule) {
    FakeClock clock;
    pexucmd::Watch watch({888, 1, 0, 0}, 1, 4, 200);
    ASSERT_EQ(watch.sample(3, std::chrono::milliseconds(1000)).size(), 3u); // room for three
    const auto more = watch.sample(100, std::chrono::milliseconds(20));
    ASSERT_EQ(more.size(), 4u); // 15, 20, 25 and 30 ms: due by 10 + 20 ms
    EXPECT_NEAR(more.front().seconds, 0.015, 5e-6);
    EXPECT_NEAR(more.back().seconds, 0.030, 5e-6);
    EXPECT_NEAR(watch.rateReached(), 200, 0.1);
}

} // namespace
