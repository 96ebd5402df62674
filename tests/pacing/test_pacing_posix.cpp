// The Linux platform's own settings while pacers run: the thread's timer
// slack and its scheduling are what they were once every pacer and every
// priority raise has ended, in whatever order they end (Scicos ends its
// blocks in diagram order, not in the reverse order of their start).
#include "pacing.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

namespace {

const pexu::PacingPlatform &platform() { return pexu::platformPacing(); }

TEST(LinuxPacing, TwoTimersEndingInTheOrderTheyOpenedPutTheSlackBack) {
    const int before = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    ASSERT_GT(before, 1);
    pexu::PacingTimer *first = platform().openTimer();
    pexu::PacingTimer *second = platform().openTimer();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 1);
    platform().closeTimer(first);
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), 1) << "the second pacer still runs";
    platform().closeTimer(second);
    EXPECT_EQ(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0), before);
}

TEST(LinuxPacing, TwoPriorityRaisesRestoredInTheOrderTheyCamePutTheSchedulingBack) {
    int policy = -1;
    sched_param parameters{};
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &policy, &parameters), 0);
    char why[320] = "";
    if (!platform().raisePriority(50, why, sizeof why)) GTEST_SKIP() << why;
    ASSERT_TRUE(platform().raisePriority(60, why, sizeof why)) << why;
    platform().restorePriority();
    int now = -1;
    sched_param nowParameters{};
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &now, &nowParameters), 0);
    EXPECT_EQ(now, SCHED_FIFO) << "the second raise still holds";
    platform().restorePriority();
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &now, &nowParameters), 0);
    EXPECT_EQ(now, policy);
    EXPECT_EQ(nowParameters.sched_priority, parameters.sched_priority);
}

} // namespace
