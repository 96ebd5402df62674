// Windows' pacing: the timer resolution raised for a pacer without a
// high-resolution waitable timer is always put back, and never raised with
// one; the system's timer and clock work under the emulator as a function
// check (no figure of time is checked).
#include "pacer.h"
#include "pacing_windows.h"

#include <gtest/gtest.h>

namespace {

struct PeriodCalls {
    static int begun, ended;
    static UINT refusal; // what timeBeginPeriod answers
    static UINT WINAPI begin(UINT milliseconds) {
        EXPECT_EQ(milliseconds, 1u);
        if (refusal != 0) return refusal;
        ++begun;
        return 0;
    }
    static UINT WINAPI end(UINT milliseconds) {
        EXPECT_EQ(milliseconds, 1u);
        ++ended;
        return 0;
    }
};
int PeriodCalls::begun = 0;
int PeriodCalls::ended = 0;
UINT PeriodCalls::refusal = 0;

class WindowsPacing : public testing::Test {
protected:
    void TearDown() override { pexu::replaceWindowsTimers(nullptr); }
    void use(bool highResolution, UINT refusal) {
        PeriodCalls::begun = PeriodCalls::ended = 0;
        PeriodCalls::refusal = refusal;
        seam_ = {highResolution, PeriodCalls::begin, PeriodCalls::end};
        pexu::replaceWindowsTimers(&seam_);
    }
    pexu::WindowsTimerSeam seam_{};
};

TEST_F(WindowsPacing, TheTimerResolutionRaisedForARunIsPutBack) {
    use(false, 0);
    {
        pexu::PacerTiming timing;
        timing.period = 1e-3;
        timing.margin = 50e-6;
        pexu::Pacer pacer(pexu::platformPacing(), timing);
        EXPECT_EQ(PeriodCalls::begun, 1);
        EXPECT_EQ(PeriodCalls::ended, 0);
        pexu::Pacer::Step step;
        for (int k = 0; k < 3; ++k) ASSERT_TRUE(pacer.wait(pexu::Pacer::kNoLimit, step));
        EXPECT_EQ(step.index, 2);
    }
    EXPECT_EQ(PeriodCalls::ended, 1);
}

TEST_F(WindowsPacing, ARefusedResolutionIsNotPutBack) {
    use(false, 97); // TIMERR_NOCANDO
    { pexu::Pacer pacer(pexu::platformPacing(), pexu::PacerTiming{}); }
    EXPECT_EQ(PeriodCalls::ended, 0);
}

TEST_F(WindowsPacing, AHighResolutionTimerNeedsNoRaisedResolution) {
    use(true, 0);
    pexu::PacingTimer *timer = pexu::platformPacing().openTimer();
    ASSERT_NE(timer, nullptr);
    // Under the emulator either path may be the one the system offers; the
    // resolution is raised only without the waitable timer, and put back.
    const int begun = PeriodCalls::begun;
    pexu::platformPacing().closeTimer(timer);
    EXPECT_EQ(PeriodCalls::ended, begun);
}

// Two real-time blocks raise the thread's priority and end in diagram
// order: the thread's priority from before the first comes back at the last.
TEST_F(WindowsPacing, TwoPriorityRaisesPutThePriorityBackAtTheLast) {
    const pexu::PacingPlatform &pacing = pexu::platformPacing();
    const int before = GetThreadPriority(GetCurrentThread());
    ASSERT_NE(before, THREAD_PRIORITY_TIME_CRITICAL);
    char why[320] = "";
    if (!pacing.raisePriority(50, why, sizeof why)) GTEST_SKIP() << why;
    ASSERT_TRUE(pacing.raisePriority(60, why, sizeof why)) << why;
    pacing.restorePriority();
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_TIME_CRITICAL)
        << "the second still holds";
    pacing.restorePriority();
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), before);
}

TEST_F(WindowsPacing, TheSystemsClockAndSleepRun) {
    const pexu::PacingPlatform &pacing = pexu::platformPacing();
    pexu::PacingTimer *timer = pacing.openTimer();
    const std::int64_t before = pacing.now();
    pacing.sleepUntil(timer, before + 2000000);
    const std::int64_t after = pacing.now();
    EXPECT_GE(after, before); // monotonic
    pacing.closeTimer(timer);
}

} // namespace
