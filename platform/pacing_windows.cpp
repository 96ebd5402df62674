// Pacing on Windows: QueryPerformanceCounter; a high-resolution waitable
// timer where the system has one (Windows 10 1803 and later), else the
// system timer raised to 1 ms for the run (timeBeginPeriod, always put
// back), since Sleep() at the default 15.6 ms would pace in bursts.
#include "pacing.h"
#include "pacing_windows.h"

#include <cstdio>
#include <new>
#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#  define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace pexu {

struct PacingTimer {
    HANDLE waitable;   // null: Sleep() at the raised resolution
    bool raisedPeriod; // timeBeginPeriod(1) done, timeEndPeriod(1) owed
};

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
constexpr UINT kFinestPeriodMilliseconds = 1;
constexpr UINT kTimerNoError = 0; // TIMERR_NOERROR, without all of mmsystem.h

// winmm.dll's pair, looked up at run time: the library imports nothing it
// does not need on a system with a high-resolution timer.
using TimerPeriodFn = UINT(WINAPI *)(UINT);
struct TimerPeriod {
    TimerPeriodFn begin = nullptr;
    TimerPeriodFn end = nullptr;
};

const WindowsTimerSeam *replacedTimers = nullptr;

TimerPeriod timerPeriod() {
    TimerPeriod found;
    if (replacedTimers != nullptr) return TimerPeriod{replacedTimers->beginPeriod, replacedTimers->endPeriod};
    HMODULE winmm = LoadLibraryA("winmm.dll");
    if (winmm == nullptr) return found;
    found.begin =
        reinterpret_cast<TimerPeriodFn>(reinterpret_cast<void *>(GetProcAddress(winmm, "timeBeginPeriod")));
    found.end =
        reinterpret_cast<TimerPeriodFn>(reinterpret_cast<void *>(GetProcAddress(winmm, "timeEndPeriod")));
    if (found.begin == nullptr || found.end == nullptr) found = TimerPeriod{};
    return found; // winmm stays loaded: timeEndPeriod is owed later
}

std::int64_t now() {
    static const std::int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<std::int64_t>(f.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const std::int64_t ticks = counter.QuadPart;
    // Split to keep ticks * 1e9 inside 64 bits.
    return ticks / frequency * kNanosecondsPerSecond + ticks % frequency * kNanosecondsPerSecond / frequency;
}

PacingTimer *openTimer() {
    auto *timer = new (std::nothrow) PacingTimer{nullptr, false};
    if (timer == nullptr) return nullptr;
    if (replacedTimers == nullptr || replacedTimers->tryHighResolution)
        timer->waitable =
            CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (timer->waitable == nullptr) {
        const TimerPeriod period = timerPeriod();
        timer->raisedPeriod =
            period.begin != nullptr && period.begin(kFinestPeriodMilliseconds) == kTimerNoError;
    }
    return timer;
}

void sleepUntil(PacingTimer *timer, std::int64_t deadline) {
    const std::int64_t left = deadline - now();
    if (left <= 0) return;
    if (timer != nullptr && timer->waitable != nullptr) {
        LARGE_INTEGER due;
        due.QuadPart = -(left / 100); // relative, in 100 ns units
        if (due.QuadPart < 0 && SetWaitableTimer(timer->waitable, &due, 0, nullptr, nullptr, FALSE)) {
            WaitForSingleObject(timer->waitable, INFINITE);
            return;
        }
    }
    // Whole milliseconds, one less than fit: at a 1 ms timer resolution
    // Sleep(n) may last up to n + 1 ms. The caller spins the rest (Sleep(0)
    // gives the processor away meanwhile).
    const std::int64_t milliseconds = left / 1000000;
    Sleep(static_cast<DWORD>(milliseconds > 1 ? milliseconds - 1 : 0));
}

void closeTimer(PacingTimer *timer) {
    if (timer == nullptr) return;
    if (timer->waitable != nullptr) CloseHandle(timer->waitable);
    if (timer->raisedPeriod) {
        const TimerPeriod period = timerPeriod();
        if (period.end != nullptr) period.end(kFinestPeriodMilliseconds);
    }
    delete timer;
}

// The thread's priority before its first raise, and how many raises are
// still to be restored: two real-time blocks end in any order, the last
// one puts it back.
thread_local int savedThreadPriority = THREAD_PRIORITY_ERROR_RETURN;
thread_local int priorityRaises = 0;

bool raisePriority(int, char *why, std::size_t size) {
    const int before = GetThreadPriority(GetCurrentThread());
    if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL)) {
        std::snprintf(why, size, "time-critical thread priority refused (error %lu)",
                      static_cast<unsigned long>(GetLastError()));
        return false;
    }
    if (priorityRaises++ == 0) savedThreadPriority = before;
    return true;
}

void restorePriority() {
    if (priorityRaises == 0 || --priorityRaises > 0) return;
    if (savedThreadPriority == THREAD_PRIORITY_ERROR_RETURN) return;
    SetThreadPriority(GetCurrentThread(), savedThreadPriority);
    savedThreadPriority = THREAD_PRIORITY_ERROR_RETURN;
}

constexpr PacingPlatform kWindowsPacing = {
    now, openTimer, sleepUntil, closeTimer, raisePriority, restorePriority, "time-critical thread priority"};

} // namespace

const PacingPlatform &platformPacing() { return kWindowsPacing; }

void replaceWindowsTimers(const WindowsTimerSeam *seam) { replacedTimers = seam; }

} // namespace pexu
