// Deadlines from the start of a run, the sleep-then-spin wait, the overrun
// policies, the lateness record, and PEXU_Pacer* for other callers.
#include "pacer.h"

#include "c_boundary.h"
#include "pexu.h"

#include <cmath>
#include <new>

namespace pexu {
namespace {

constexpr double kNanosecondsPerSecond = 1e9;
constexpr std::int64_t kNanosecondsPerBin = 1000;

const PacingPlatform *replacedPacing = nullptr;

std::int64_t nanoseconds(double seconds) { return std::llround(seconds * kNanosecondsPerSecond); }

} // namespace

void replacePacing(const PacingPlatform *platform) { replacedPacing = platform; }

const PacingPlatform &activePacing() {
    return replacedPacing != nullptr ? *replacedPacing : platformPacing();
}

Pacer::Pacer(const PacingPlatform &platform, const PacerTiming &timing)
    : platform_(platform), timing_(timing), margin_(nanoseconds(timing.margin)), timer_(platform.openTimer()),
      start_(platform.now()) {}

Pacer::~Pacer() { platform_.closeTimer(timer_); }

std::int64_t Pacer::deadline(std::int64_t index) const {
    // From the start each time: rounding never adds up from step to step.
    const double schedule = timing_.first + static_cast<double>(index) * timing_.period;
    return start_ + nanoseconds(schedule * timing_.scale);
}

void Pacer::reach(std::int64_t due) {
    // The sleep may end early (a signal) or late (the system's timer): look
    // at the clock after each, and spin only the last margin.
    for (std::int64_t at = platform_.now(); at < due; at = platform_.now())
        if (due - at > margin_) platform_.sleepUntil(timer_, due - margin_);
}

void Pacer::sleepUntil(std::int64_t until) {
    if (platform_.now() < until) platform_.sleepUntil(timer_, until);
}

std::int64_t Pacer::firstAhead(std::int64_t at) const {
    // An estimate from the schedule, then corrected against deadline()
    // itself, so a clock that jumped hours costs no loop over the steps.
    const double schedule = static_cast<double>(at - start_) / (timing_.scale * kNanosecondsPerSecond);
    auto ahead = static_cast<std::int64_t>(std::floor((schedule - timing_.first) / timing_.period)) + 1;
    if (ahead < next_) ahead = next_;
    while (deadline(ahead) <= at) ++ahead;
    while (ahead > next_ && deadline(ahead - 1) > at) --ahead;
    return ahead;
}

bool Pacer::wait(std::int64_t limit, Step &taken) {
    const std::int64_t index = next_;
    const std::int64_t due = deadline(index);
    if (due > limit) {
        sleepUntil(limit);
        return false;
    }
    const std::int64_t arrived = platform_.now();
    taken = Step{};
    taken.index = index;
    next_ = index + 1;
    if (arrived > deadline(next_)) {
        taken.overrun = true;
        ++overruns_;
        if (timing_.policy == OverrunPolicy::Skip) next_ = firstAhead(arrived);
    } else {
        reach(due);
    }
    taken.lateness = platform_.now() - due;
    return true;
}

void LatenessRecord::add(std::int64_t lateness) {
    if (lateness < 0) lateness = 0; // a clock read before the deadline by a hair
    std::int64_t bin = lateness / kNanosecondsPerBin;
    if (bin >= kBins) bin = kBins - 1;
    ++bins_[bin];
    ++count_;
    if (lateness > maximum_) maximum_ = lateness;
}

std::int64_t LatenessRecord::quantile(double fraction) const {
    if (count_ == 0) return 0;
    // The smallest bin holding at least that share of the steps.
    const auto wanted = static_cast<std::int64_t>(std::ceil(fraction * static_cast<double>(count_)));
    std::int64_t seen = 0;
    for (int bin = 0; bin < kBins; ++bin) {
        seen += bins_[bin];
        if (seen >= wanted && seen > 0) {
            const std::int64_t value = static_cast<std::int64_t>(bin) * kNanosecondsPerBin;
            return value < maximum_ ? value : maximum_;
        }
    }
    return maximum_;
}

} // namespace pexu

struct PEXU_Pacer {
    pexu::Pacer pacer;
};

extern "C" PEXU_API PEXU_Pacer *PEXU_PacerStart(double period, double margin, int policy) {
    if (!(period > 0) || !std::isfinite(period) || !(margin >= 0) || !std::isfinite(margin)) return nullptr;
    if (policy != PEXU_PACE_SKIP && policy != PEXU_PACE_CATCH_UP) return nullptr;
    return pexu::guarded(static_cast<PEXU_Pacer *>(nullptr), [&] {
        pexu::PacerTiming timing;
        timing.period = period;
        timing.margin = margin;
        timing.policy = static_cast<pexu::OverrunPolicy>(policy);
        return new (std::nothrow) PEXU_Pacer{{pexu::activePacing(), timing}};
    });
}

extern "C" PEXU_API int PEXU_PacerWait(PEXU_Pacer *pacer, double until, long long *step, double *lateness) {
    if (pacer == nullptr) return -1;
    const std::int64_t limit =
        until < 0 ? pexu::Pacer::kNoLimit : pacer->pacer.start() + pexu::nanoseconds(until);
    pexu::Pacer::Step taken;
    if (!pacer->pacer.wait(limit, taken)) return 0;
    if (step != nullptr) *step = taken.index;
    if (lateness != nullptr) *lateness = static_cast<double>(taken.lateness) / pexu::kNanosecondsPerSecond;
    return 1;
}

extern "C" PEXU_API double PEXU_PacerSeconds(const PEXU_Pacer *pacer) {
    if (pacer == nullptr) return 0;
    return static_cast<double>(pacer->pacer.now() - pacer->pacer.start()) / pexu::kNanosecondsPerSecond;
}

extern "C" PEXU_API long long PEXU_PacerOverruns(const PEXU_Pacer *pacer) {
    return pacer != nullptr ? pacer->pacer.overruns() : 0;
}

extern "C" PEXU_API void PEXU_PacerEnd(PEXU_Pacer *pacer) { delete pacer; }
