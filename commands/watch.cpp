// pexu watch: one endpoint read at a steady rate.
#include "bus_commands.h"
#include "bus_session.h"

#define PEXU_NO_SCICOS
#include "pexu.h"

#include <new>

namespace pexucmd {

Watch::Watch(const LinkSettings &link, int device, int endpoint, double rate)
    : link_(link), device_(device), endpoint_(endpoint),
      // The real-time block's pacer: a reading that falls behind skips to
      // the next one still ahead instead of a burst of readings.
      pacer_(PEXU_PacerStart(1.0 / rate, PEXU_PACE_DEFAULT_MARGIN, PEXU_PACE_SKIP), PEXU_PacerEnd) {
    if (pacer_ == nullptr) throw std::bad_alloc();
}

std::vector<Watch::Reading> Watch::sample(int room, std::chrono::milliseconds wait) {
    std::vector<Reading> taken;
    const double until = PEXU_PacerSeconds(pacer_.get()) + std::chrono::duration<double>(wait).count();
    while (static_cast<int>(taken.size()) < room) {
        if (PEXU_PacerWait(pacer_.get(), until, nullptr, nullptr) != 1) break;
        const int value = PEXU_Transaction(link_.port, link_.cs, device_, endpoint_, 0, link_.speedfactor,
                                           link_.pausefactor);
        ++readings_;
        if (value < 0) ++failures_;
        lastSeconds_ = PEXU_PacerSeconds(pacer_.get());
        taken.push_back({lastSeconds_, value});
    }
    return taken;
}

double Watch::rateReached() const {
    // The first reading is taken at the start: n readings span n - 1
    // intervals.
    if (readings_ < 2 || lastSeconds_ <= 0) return 0;
    return (readings_ - 1) / lastSeconds_;
}

std::string Watch::failureText() const {
    if (failures_ == 0) return {};
    return std::to_string(failures_) + " of " + std::to_string(readings_) + " readings of " +
           describeDevice(link_, device_) + " endpoint " + std::to_string(endpoint_) + " failed";
}

} // namespace pexucmd
