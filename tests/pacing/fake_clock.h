// A clock of the tests' own in place of the platform's pacing: time moves
// only when the code under test sleeps (to the time asked, plus a wake-up
// latency the test picks) or reads the clock (a few nanoseconds, so a spin
// ends), and a test can make it jump. It remembers each sleep.
#ifndef PEXU_TEST_FAKE_CLOCK_H
#define PEXU_TEST_FAKE_CLOCK_H

#include "pacer.h"

#include <cstdint>
#include <vector>

namespace pexu_test {

class FakeClock {
public:
    FakeClock();  // installs itself with pexu::replacePacing
    ~FakeClock(); // the platform's again
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;

    std::int64_t time = 1000000000;   // any start: deadlines count from it
    std::int64_t wakeLatency = 0;     // added to each sleep's end
    std::int64_t readCost = 10;       // ns each look at the clock takes
    std::vector<std::int64_t> sleeps; // the time each sleep was asked to end at
    int timersOpen = 0;

private:
    static FakeClock *current;
    static std::int64_t now();
    static pexu::PacingTimer *openTimer();
    static void sleepUntil(pexu::PacingTimer *timer, std::int64_t deadline);
    static void closeTimer(pexu::PacingTimer *timer);
    static bool raisePriority(int priority, char *why, std::size_t size);
    static void restorePriority();
    pexu::PacingPlatform table_;
};

} // namespace pexu_test

#endif /* PEXU_TEST_FAKE_CLOCK_H */
