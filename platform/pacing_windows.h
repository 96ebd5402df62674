/*
 * What the tests put in the place of Windows' timer functions in
 * pacing_windows.cpp: whether a high-resolution waitable timer is tried, and
 * stand-ins for winmm's timeBeginPeriod / timeEndPeriod.
 */
#ifndef PEXU_PACING_WINDOWS_H
#define PEXU_PACING_WINDOWS_H

#include <windows.h>

namespace pexu {

struct WindowsTimerSeam {
    bool tryHighResolution;
    UINT(WINAPI *beginPeriod)(UINT milliseconds);
    UINT(WINAPI *endPeriod)(UINT milliseconds);
};

/* Null: the system's again. */
void replaceWindowsTimers(const WindowsTimerSeam *seam);

} // namespace pexu

#endif /* PEXU_PACING_WINDOWS_H */
