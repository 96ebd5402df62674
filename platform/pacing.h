/*
 * What a pacer needs of the system: a monotonic clock, a sleep to an
 * absolute time on it, a finer timer while pacing runs, and real-time
 * priority where the process may have it. One file per platform
 * (pacing_posix.cpp, pacing_windows.cpp); tests replace the table.
 */
#ifndef PEXU_PACING_H
#define PEXU_PACING_H

#include <cstddef>
#include <cstdint>

namespace pexu {

/* A platform's timer state while a pacer runs (what it changed and must
 * put back); opaque to the pacer. */
struct PacingTimer;

struct PacingPlatform {
    /* Nanoseconds on a clock that never steps (not the wall clock). */
    std::int64_t (*now)();
    /* Make waits as fine as the system allows (timer slack, timer
     * resolution, a high-resolution timer); null when nothing could be
     * had. */
    PacingTimer *(*openTimer)();
    /* Sleep until now() reaches deadline or a little after; may return
     * early. timer may be null. */
    void (*sleepUntil)(PacingTimer *timer, std::int64_t deadline);
    /* Free a timer; the last of a thread's open ones puts back what the
     * first changed, in whatever order they close. Null does nothing. */
    void (*closeTimer)(PacingTimer *timer);
    /* Real-time priority (1 to 99) for the calling thread, and memory
     * locked. False when refused: why holds one line saying why and how to
     * allow it. */
    bool (*raisePriority)(int priority, char *why, std::size_t size);
    /* Undo one raisePriority that succeeded; the last of several on a
     * thread puts back what the first found, in whatever order they end. */
    void (*restorePriority)();
    /* What raisePriority asks for, as a user knows it ("SCHED_FIFO"). */
    const char *priorityName;
};

/* The table of the platform this library was built for. */
const PacingPlatform &platformPacing();

} // namespace pexu

#endif /* PEXU_PACING_H */
