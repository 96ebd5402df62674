// The pacer's arithmetic on a fake clock: deadlines from the start, scale,
// offset, margin, the overrun policies after a clock that jumps, limits,
// the lateness record, and the C interface's refusals.
#include "fake_clock.h"
#include "pacer.h"
#include "pexu.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <limits>
#include <vector>

namespace {

using pexu::OverrunPolicy;
using pexu::Pacer;
using pexu_test::FakeClock;

constexpr std::int64_t kMs = 1000000;
constexpr std::int64_t kUs = 1000;
// What the fake clock's own reads add to a spin's end.
constexpr std::int64_t kReadSlack = 200;

struct PacingCase {
    const char *name;
    double period, first, scale, margin;
    OverrunPolicy policy;
    std::int64_t wakeLatency;
    int jumpBefore;                    // the clock jumps before this many steps are taken (-1: never)
    std::int64_t jump;                 // by this much
    std::vector<std::int64_t> indices; // the steps taken, in order
    std::int64_t overruns;
    // The deadline of each step, from the start (ns): the sleeps before it
    // end at deadline - margin.
    std::int64_t firstDeadline, interval;
};

const PacingCase kCases[] = {
    {"deadlines from the start",
     1e-3,
     0,
     1,
     50e-6,
     OverrunPolicy::Skip,
     20 * kUs,
     -1,
     0,
     {0, 1, 2, 3, 4},
     0,
     0,
     kMs},
    {"scale 2 doubles each interval",
     1e-3,
     0,
     2,
     50e-6,
     OverrunPolicy::Skip,
     20 * kUs,
     -1,
     0,
     {0, 1, 2, 3},
     0,
     0,
     2 * kMs},
    {"offset before the first step",
     1e-3,
     3e-3,
     1,
     50e-6,
     OverrunPolicy::Skip,
     0,
     -1,
     0,
     {0, 1, 2},
     0,
     3 * kMs,
     kMs},
    {"offset and scale together",
     1e-3,
     3e-3,
     0.5,
     0,
     OverrunPolicy::Skip,
     0,
     -1,
     0,
     {0, 1, 2},
     0,
     1500 * kUs,
     500 * kUs},
    {"wake-up later than the margin",
     1e-3,
     0,
     1,
     10e-6,
     OverrunPolicy::Skip,
     30 * kUs,
     -1,
     0,
     {0, 1, 2},
     0,
     0,
     kMs},
    {"no spin: margin 0", 1e-4, 0, 1, 0, OverrunPolicy::Skip, 5 * kUs, -1, 0, {0, 1, 2, 3}, 0, 0, 100 * kUs},
    {"late by less than a period: no overrun",
     1e-3,
     0,
     1,
     50e-6,
     OverrunPolicy::Skip,
     0,
     3,
     500 * kUs,
     {0, 1, 2, 3, 4},
     0,
     0,
     kMs},
    {"skip after a jump: the next deadline ahead",
     1e-3,
     0,
     1,
     50e-6,
     OverrunPolicy::Skip,
     0,
     3,
     5500 * kUs,
     {0, 1, 2, 3, 8, 9},
     1,
     0,
     kMs},
    {"catch up after a jump: every step",
     1e-3,
     0,
     1,
     50e-6,
     OverrunPolicy::CatchUp,
     0,
     3,
     5500 * kUs,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
     4,
     0,
     kMs},
    {"skip after an hour's jump at 10 kHz",
     1e-4,
     0,
     1,
     50e-6,
     OverrunPolicy::Skip,
     0,
     3,
     3600000 * kMs,
     {0, 1, 2, 3, 36000003, 36000004},
     1,
     0,
     100 * kUs},
};

void PrintTo(const PacingCase &c, std::ostream *out) { *out << c.name; }

class PacingCases : public testing::TestWithParam<PacingCase> {};

TEST_P(PacingCases, TakesTheStepsOfItsSchedule) {
    const PacingCase &c = GetParam();
    FakeClock clock;
    clock.wakeLatency = c.wakeLatency;
    pexu::PacerTiming timing;
    timing.period = c.period;
    timing.first = c.first;
    timing.scale = c.scale;
    timing.margin = c.margin;
    timing.policy = c.policy;
    Pacer pacer(pexu::activePacing(), timing);
    const std::int64_t start = pacer.start();
    const auto margin = static_cast<std::int64_t>(std::llround(c.margin * 1e9));

    std::vector<std::int64_t> taken;
    std::int64_t jumpedAt = -1;
    for (std::size_t i = 0; i < c.indices.size(); ++i) {
        if (static_cast<int>(i) == c.jumpBefore) {
            clock.time += c.jump;
            jumpedAt = clock.time;
        }
        const std::size_t sleepsBefore = clock.sleeps.size();
        Pacer::Step step;
        ASSERT_TRUE(pacer.wait(Pacer::kNoLimit, step));
        taken.push_back(step.index);
        const std::int64_t deadline = start + c.firstDeadline + step.index * c.interval;
        EXPECT_EQ(pacer.deadline(step.index), deadline) << "step " << step.index;
        if (step.overrun || (jumpedAt >= 0 && deadline < jumpedAt)) {
            // Taken at once, without a sleep, as late as the jump made it.
            EXPECT_EQ(clock.sleeps.size(), sleepsBefore) << "step " << step.index;
            EXPECT_GE(step.lateness, jumpedAt - deadline) << "step " << step.index;
            continue;
        }
        EXPECT_FALSE(step.overrun) << "step " << step.index;
        // Every sleep before an on-time step ends a margin before its deadline.
        for (std::size_t s = sleepsBefore; s < clock.sleeps.size(); ++s)
            EXPECT_EQ(clock.sleeps[s], deadline - margin) << "step " << step.index;
        const std::int64_t expected = c.wakeLatency > margin ? c.wakeLatency - margin : 0;
        if (clock.sleeps.size() == sleepsBefore) {
            EXPECT_EQ(deadline, start) << "only a step due at the start needs no sleep";
            continue;
        }
        EXPECT_GE(step.lateness, expected) << "step " << step.index;
        EXPECT_LE(step.lateness, expected + kReadSlack) << "step " << step.index;
    }
    EXPECT_EQ(taken, c.indices);
    EXPECT_EQ(pacer.overruns(), c.overruns);
}

INSTANTIATE_TEST_SUITE_P(Pacer, PacingCases, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PacingCase> &param) {
                             std::string name;
                             for (const char *c = param.param.name; *c != '\0'; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(Pacer, DeadlinesDoNotDriftOverALongRun) {
    FakeClock clock;
    pexu::PacerTiming timing;
    timing.period = 1e-4; // not a whole number of nanoseconds in binary
    Pacer pacer(pexu::activePacing(), timing);
    // An hour at 10 kHz ends exactly an hour after the start: each deadline
    // is counted from the start, not added up from the one before.
    EXPECT_EQ(pacer.deadline(36000000) - pacer.start(), 3600000 * kMs);
    EXPECT_EQ(pacer.deadline(7) - pacer.start(), 700 * kUs);
}

// Schedules a dialog accepts but whose later deadlines lie beyond the
// clock's 64-bit nanoseconds: they must stay in order (never due), so the
// first step is on time and the next is simply not reached.
TEST(Pacer, DeadlinesBeyondTheClocksRangeStayAhead) {
    struct Far {
        double period, scale;
    };
    for (const Far &far : {Far{1e10, 1}, Far{1e-3, 1e13}, Far{1e300, 1}, Far{1, 1e300}}) {
        FakeClock clock;
        pexu::PacerTiming timing;
        timing.period = far.period;
        timing.scale = far.scale;
        Pacer pacer(pexu::activePacing(), timing);
        ASSERT_GT(pacer.deadline(1), pacer.deadline(0)) << far.period << " s x " << far.scale;
        std::int64_t before = pacer.deadline(1);
        for (std::int64_t index : {std::int64_t{2}, std::int64_t{1} << 40, INT64_MAX / 2}) {
            ASSERT_GE(pacer.deadline(index), before)
                << far.period << " s x " << far.scale << ", step " << index;
            before = pacer.deadline(index);
        }
        Pacer::Step step;
        ASSERT_TRUE(pacer.wait(Pacer::kNoLimit, step));
        EXPECT_EQ(step.index, 0);
        EXPECT_FALSE(step.overrun);
        EXPECT_EQ(pacer.nextIndex(), 1);
        EXPECT_FALSE(pacer.wait(pacer.start() + 1000 * kMs, step)) << "step 1 is centuries away";
    }
}

// A wait that ends more than a period late (the process was stopped, the
// machine stalled in the sleep) is an overrun like a late arrival: with
// skipping, the step after it is waited for, not taken at once as well.
TEST(Pacer, ASleepThatEndsPastTheNextDeadlineIsAnOverrun) {
    struct Case {
        OverrunPolicy policy;
        std::int64_t next; // the step after the late one
        bool nextAtOnce;   // taken without a sleep
    };
    for (const Case &c : {Case{OverrunPolicy::Skip, 6, false}, Case{OverrunPolicy::CatchUp, 3, true}}) {
        FakeClock clock;
        pexu::PacerTiming timing;
        timing.margin = 50e-6;
        timing.policy = c.policy;
        Pacer pacer(pexu::activePacing(), timing);
        Pacer::Step step;
        ASSERT_TRUE(pacer.wait(Pacer::kNoLimit, step));
        ASSERT_TRUE(pacer.wait(Pacer::kNoLimit, step));
        clock.wakeLatency = 3500 * kUs; // the sleep before step 2 ends at 5.45 ms
        ASSERT_TRUE(pacer.wait(Pacer::kNoLimit, step));
        clock.wakeLatency = 0;
        EXPECT_EQ(step.index, 2);
        EXPECT_TRUE(step.overrun);
        EXPECT_EQ(pacer.overruns(), 1);
        const std::size_t sleeps = clock.sleeps.size();
        ASSERT_TRUE(pacer.wait(Pacer::kNoLimit, step));
        EXPECT_EQ(step.index, c.next);
        EXPECT_EQ(clock.sleeps.size() == sleeps, c.nextAtOnce) << "step " << step.index;
    }
}

TEST(Pacer, ALimitBeforeTheDeadlineTakesNoStep) {
    FakeClock clock;
    pexu::PacerTiming timing;
    timing.period = 10e-3;
    Pacer pacer(pexu::activePacing(), timing);
    Pacer::Step step;
    ASSERT_TRUE(pacer.wait(Pacer::kNoLimit, step)); // step 0 is due at the start
    const std::int64_t limit = pacer.start() + 4 * kMs;
    EXPECT_FALSE(pacer.wait(limit, step));
    ASSERT_FALSE(clock.sleeps.empty());
    EXPECT_EQ(clock.sleeps.back(), limit);
    EXPECT_EQ(pacer.nextIndex(), 1);
    EXPECT_TRUE(pacer.wait(pacer.start() + 10 * kMs, step)); // a limit at the deadline reaches it
    EXPECT_EQ(step.index, 1);
}

TEST(Pacer, TheTimerIsPutBackWhenItEnds) {
    FakeClock clock;
    {
        Pacer pacer(pexu::activePacing(), pexu::PacerTiming{});
        EXPECT_EQ(clock.timersOpen, 1);
    }
    EXPECT_EQ(clock.timersOpen, 0);
    PEXU_Pacer *pacer = PEXU_PacerStart(1e-3, 0, PEXU_PACE_SKIP);
    ASSERT_NE(pacer, nullptr);
    EXPECT_EQ(clock.timersOpen, 1);
    PEXU_PacerEnd(pacer);
    EXPECT_EQ(clock.timersOpen, 0);
}

TEST(PacerInterface, RefusesValuesOutsideTheirRange) {
    FakeClock clock;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Refused {
        double period, margin;
        int policy;
    };
    for (const Refused &r :
         {Refused{0, 0, PEXU_PACE_SKIP}, Refused{-1e-3, 0, PEXU_PACE_SKIP}, Refused{nan, 0, PEXU_PACE_SKIP},
          Refused{inf, 0, PEXU_PACE_SKIP}, Refused{1e-3, -1e-6, PEXU_PACE_SKIP},
          Refused{1e-3, nan, PEXU_PACE_SKIP}, Refused{1e-3, 0, 2}, Refused{1e-3, 0, -1},
          // Shorter than the clock's nanosecond: every deadline would be the
          // start; longer than its range: the next step would never come.
          Refused{1e-10, 0, PEXU_PACE_SKIP}, Refused{1e-300, 0, PEXU_PACE_CATCH_UP},
          Refused{1e10, 0, PEXU_PACE_SKIP}, Refused{1e300, 0, PEXU_PACE_SKIP}}) {
        EXPECT_EQ(PEXU_PacerStart(r.period, r.margin, r.policy), nullptr)
            << r.period << " " << r.margin << " " << r.policy;
    }
    EXPECT_EQ(clock.timersOpen, 0);
    EXPECT_EQ(PEXU_PacerWait(nullptr, -1, nullptr, nullptr), -1);
    EXPECT_EQ(PEXU_PacerOverruns(nullptr), 0);
    PEXU_PacerEnd(nullptr);
}

TEST(PacerInterface, WaitsForEachStepAndStopsAtItsLimit) {
    FakeClock clock;
    clock.wakeLatency = 3 * kUs;
    PEXU_Pacer *pacer = PEXU_PacerStart(2e-3, 0, PEXU_PACE_SKIP);
    ASSERT_NE(pacer, nullptr);
    long long step = -1;
    double lateness = -1;
    ASSERT_EQ(PEXU_PacerWait(pacer, -1, &step, &lateness), 1);
    EXPECT_EQ(step, 0);
    ASSERT_EQ(PEXU_PacerWait(pacer, -1, &step, &lateness), 1);
    EXPECT_EQ(step, 1);
    EXPECT_NEAR(lateness, 3e-6, 1e-6);
    EXPECT_NEAR(PEXU_PacerSeconds(pacer), 2e-3, 5e-6);
    EXPECT_EQ(PEXU_PacerWait(pacer, 3e-3, &step, &lateness), 0); // step 2 is due at 4 ms
    EXPECT_EQ(step, 1);
    clock.time += 20 * kMs; // far behind: one overrun, then the schedule again
    ASSERT_EQ(PEXU_PacerWait(pacer, -1, &step, nullptr), 1);
    EXPECT_EQ(step, 2);
    EXPECT_EQ(PEXU_PacerOverruns(pacer), 1);
    // A limit no clock reaches is no limit, not one already passed.
    const double never = std::numeric_limits<double>::infinity();
    EXPECT_EQ(PEXU_PacerWait(pacer, never, &step, nullptr), 1);
    EXPECT_EQ(PEXU_PacerWait(pacer, 1e300, &step, nullptr), 1);
    PEXU_PacerEnd(pacer);
}

TEST(LatenessRecord, GivesTheMedianPercentilesAndMaximum) {
    struct Case {
        std::vector<std::int64_t> latenesses; // ns
        std::int64_t median, p99, maximum;    // ns, to the microsecond below
    };
    const Case cases[] = {
        {{}, 0, 0, 0},
        {{3400}, 3000, 3000, 3400},
        {{1000, 2000, 3000, 4000, 5000}, 3000, 5000, 5000},
        // 99 steps on time and one 2 ms late: the p99 stays on time.
        {[] {
             std::vector<std::int64_t> v(99, 2500);
             v.push_back(2 * kMs);
             return v;
         }(),
         2000, 2000, 2 * kMs},
        // A lateness past the last bin still counts as the maximum.
        {{1000, 30 * kMs, 30 * kMs}, 19999 * kUs, 19999 * kUs, 30 * kMs},
        {{-500, 0}, 0, 0, 0},
    };
    for (const Case &c : cases) {
        auto record = std::make_unique<pexu::LatenessRecord>();
        for (std::int64_t lateness : c.latenesses) record->add(lateness);
        EXPECT_EQ(record->count(), static_cast<std::int64_t>(c.latenesses.size()));
        EXPECT_EQ(record->quantile(0.5), c.median) << c.latenesses.size() << " steps";
        EXPECT_EQ(record->quantile(0.99), c.p99) << c.latenesses.size() << " steps";
        EXPECT_EQ(record->maximum(), c.maximum) << c.latenesses.size() << " steps";
    }
}

} // namespace
