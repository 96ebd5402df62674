/*
 * Stands in for the platform's pacing with a table of static functions that reach the test's
 * object through one shared pointer. Only one FakeClock may therefore live at a time, and it must
 * outlive each pacer using it.
 */
#include "fake_clock.h"

#include <cstdio>

namespace pexu_test {

FakeClock *FakeClock::current = nullptr;

FakeClock::FakeClock()
    : table_{now, openTimer, sleepUntil, closeTimer, raisePriority, restorePriority, "test priority"} {
    current = this;
    pexu::replacePacing(&table_);
}

FakeClock::~FakeClock() {
    pexu::replacePacing(nullptr);
    current = nullptr;
}

std::int64_t FakeClock::now() {
    current->time += current->readCost;
    return current->time;
}

// Any non-null pointer will do: the pacer only hands it back.
pexu::PacingTimer *FakeClock::openTimer() {
    ++current->timersOpen;
    return reinterpret_cast<pexu::PacingTimer *>(current);
}

void FakeClock::sleepUntil(pexu::PacingTimer *, std::int64_t deadline) {
    current->sleeps.push_back(deadline);
    // A past deadline never turns time back, but the latency still counts: at 5000, asked for 3000
    // with latency 20, it wakes at 5020.
    if (deadline > current->time) current->time = deadline;
    current->time += current->wakeLatency;
}

void FakeClock::closeTimer(pexu::PacingTimer *timer) {
    if (timer != nullptr) --current->timersOpen;
}

bool FakeClock::raisePriority(int, char *why, std::size_t size) {
    std::snprintf(why, size, "not in tests");
    return false;
}

// Nothing to undo, since raising is always refused.
void FakeClock::restorePriority() {}

} // namespace pexu_test
