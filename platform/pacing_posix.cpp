// Pacing on Linux: CLOCK_MONOTONIC, clock_nanosleep to an absolute time,
// the thread's timer slack lowered while a pacer runs (the default 50 us
// would make every wake-up that late), SCHED_FIFO and locked memory where
// the process may have them.
#include "pacing.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace pexu {

struct PacingTimer {
    unsigned long slack; // the thread's timer slack before its first pacer, in ns
};

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
constexpr unsigned long kFinestSlack = 1; // 0 would mean "the default"

std::int64_t now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<std::int64_t>(time.tv_sec) * kNanosecondsPerSecond + time.tv_nsec;
}

// The slack is the thread's: pacers on one thread (two real-time blocks)
// end in any order (Scicos ends blocks in diagram order), so the first to
// open keeps what the thread had and the last to close puts it back.
struct ThreadSlack {
    int open = 0;
    unsigned long before = 0;
};
thread_local ThreadSlack threadSlack;

PacingTimer *openTimer() {
    if (threadSlack.open == 0) {
        const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        if (slack < 0) return nullptr;
        threadSlack.before = static_cast<unsigned long>(slack);
    }
    auto *timer = new (std::nothrow) PacingTimer{threadSlack.before};
    if (timer == nullptr) return nullptr;
    if (threadSlack.open++ == 0) prctl(PR_SET_TIMERSLACK, kFinestSlack, 0, 0, 0);
    return timer;
}

void sleepUntil(PacingTimer *, std::int64_t deadline) {
    timespec until{};
    until.tv_sec = static_cast<std::time_t>(deadline / kNanosecondsPerSecond);
    until.tv_nsec = static_cast<long>(deadline % kNanosecondsPerSecond);
    // A signal ends the sleep early: the caller looks at the clock again.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
}

void closeTimer(PacingTimer *timer) {
    if (timer == nullptr) return;
    if (--threadSlack.open == 0) prctl(PR_SET_TIMERSLACK, timer->slack, 0, 0, 0);
    delete timer;
}

// What the thread had before its first raisePriority changed it, and how
// many raises are still to be restored (the last one puts it back).
struct SavedPriority {
    int raised = 0;
    bool saved = false;
    int policy = SCHED_OTHER;
    sched_param parameters{};
    bool locked = false;
};
thread_local SavedPriority before;

bool raisePriority(int priority, char *why, std::size_t size) {
    SavedPriority found;
    if (pthread_getschedparam(pthread_self(), &found.policy, &found.parameters) != 0) found.policy = -1;
    sched_param wanted{};
    wanted.sched_priority = priority;
    const int refused = pthread_setschedparam(pthread_self(), SCHED_FIFO, &wanted);
    if (refused != 0) {
        rlimit limit{};
        getrlimit(RLIMIT_RTPRIO, &limit);
        if (refused == EPERM)
            std::snprintf(why, size,
                          "SCHED_FIFO not permitted (RLIMIT_RTPRIO %llu, no CAP_SYS_NICE): allow it with "
                          "\"@GROUP - rtprio %d\" and \"@GROUP - memlock unlimited\" in "
                          "/etc/security/limits.conf, then log in again",
                          static_cast<unsigned long long>(limit.rlim_cur), priority);
        else
            std::snprintf(why, size, "SCHED_FIFO %d refused: %s", priority, std::strerror(refused));
        return false;
    }
    if (before.raised++ > 0) return true; // the first raise keeps what the thread had
    found.raised = before.raised;
    found.saved = found.policy >= 0;
    // Page faults in the paced loop would cost more than any timer: lock
    // what is mapped now. A refusal here leaves the priority in place.
    found.locked = mlockall(MCL_CURRENT) == 0;
    before = found;
    return true;
}

void restorePriority() {
    if (before.raised == 0 || --before.raised > 0) return;
    if (before.locked) munlockall();
    if (before.saved) pthread_setschedparam(pthread_self(), before.policy, &before.parameters);
    before = SavedPriority{};
}

constexpr PacingPlatform kPosixPacing = {now,           openTimer,       sleepUntil,  closeTimer,
                                         raisePriority, restorePriority, "SCHED_FIFO"};

} // namespace

const PacingPlatform &platformPacing() { return kPosixPacing; }

} // namespace pexu
