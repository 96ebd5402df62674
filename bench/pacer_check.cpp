// The library's pacer on its own, through libpexu's C interface: a number
// of steps at a period, each step's lateness behind its deadline, the
// overruns and the CPU time per wall second. Built for Linux with the
// benchmarks and, by scripts/bench-realtime.sh --wine, for Windows, where
// it runs under the emulator as a function check of the Windows pacer.
//
// usage: pexu_pacer_check [PERIOD_S [STEPS [MARGIN_S]]]
#if defined(_WIN32)
#  include <windows.h>
#endif

#include "pexu.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

// Processor time of the process, in seconds: Windows' clock() counts wall
// time, so there it comes from GetProcessTimes.
double processorSeconds() {
#if defined(_WIN32)
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME &t) {
        return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
#else
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
#endif
}

} // namespace

int main(int argc, char **argv) {
    const double period = argc > 1 ? std::atof(argv[1]) : 1e-3;
    const int steps = argc > 2 ? std::atoi(argv[2]) : 3000;
    const double margin = argc > 3 ? std::atof(argv[3]) : PEXU_PACE_DEFAULT_MARGIN;
    PEXU_Pacer *pacer = PEXU_PacerStart(period, margin, PEXU_PACE_SKIP);
    if (pacer == nullptr || steps < 1) {
        std::fprintf(stderr, "pexu_pacer_check: period %g, %d steps, margin %g refused\n", period, steps,
                     margin);
        return 2;
    }
    std::vector<double> lateness;
    lateness.reserve(static_cast<std::size_t>(steps));
    const double cpuStart = processorSeconds();
    long long step = 0;
    while (static_cast<int>(lateness.size()) < steps) {
        double late = 0;
        PEXU_PacerWait(pacer, -1, &step, &late);
        lateness.push_back(late);
    }
    const double wall = PEXU_PacerSeconds(pacer);
    const double cpu = processorSeconds() - cpuStart;
    const long long overruns = PEXU_PacerOverruns(pacer);
    PEXU_PacerEnd(pacer);
    std::sort(lateness.begin(), lateness.end());
    auto at = [&](double fraction) {
        const auto k = static_cast<std::size_t>(fraction * static_cast<double>(lateness.size() - 1));
        return lateness[k] * 1e6;
    };
    std::printf("%d steps of %g s (last step %lld): late median %.1f us, p99 %.1f us, p99.9 %.1f us, "
                "max %.1f us; %lld overruns; CPU %.0f%% of the wall time\n",
                steps, period, step, at(0.5), at(0.99), at(0.999), lateness.back() * 1e6, overruns,
                wall > 0 ? 100 * cpu / wall : 0.0);
    return 0;
}
