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
// Nanoseconds from the start (146 years) past which nothing is ever due;
// also keeps every sum with a clock reading inside 64 bits.
constexpr double kFarAhead = 0x1p62;
constexpr double kShortestStep = 1e-9; // the clock's nanosecond, in seconds

const PacingPlatform *replacedPacing = nullptr;

// A length of time 0 or more, at most kFarAhead.
std::int64_t nanoseconds(double seconds) {
    const double wall = seconds * kNanosecondsPerSecond;
    return wall < kFarAhead ? std::llround(wall) : static_cast<std::int64_t>(kFarAhead);
}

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
    const double wall = schedule * timing_.scale * kNanosecondsPerSecond;
    return wall < kFarAhead ? start_ + std::llround(wall) : kNever;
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
    const double estimate = std::floor((schedule - timing_.first) / timing_.period) + 1;
    std::int64_t ahead = next_;
    if (estimate > static_cast<double>(next_))
        ahead =
            estimate < kFarAhead ? static_cast<std::int64_t>(estimate) : static_cast<std::int64_t>(kFarAhead);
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
    taken = Step{};
    taken.index = index;
    next_ = index + 1;
    if (platform_.now() <= deadline(next_)) reach(due);
    // Late before the wait, or a wait that ended late (the process stopped,
    // the machine stalled): either way the step starts after the next
    // deadline, and the policy decides on the steps after it.
    const std::int64_t started = platform_.now();
    if (started > deadline(next_)) {
        taken.overrun = true;
        ++overruns_;
        if (timing_.policy == OverrunPolicy::Skip) next_ = firstAhead(started);
    }
    taken.lateness = started - due;
    return true;
}

const char *timingProblem(const PacerTiming &timing) {
    if (!(timing.period > 0) || !std::isfinite(timing.period)) return "the period must be more than 0";
    if (!(timing.first >= 0) || !std::isfinite(timing.first)) return "the offset must be 0 or more";
    if (!(timing.scale > 0) || !std::isfinite(timing.scale)) return "the time scale must be more than 0";
    if (!(timing.margin >= 0) || !std::isfinite(timing.margin)) return "the spin margin must be 0 or more";
    if (timing.policy != OverrunPolicy::Skip && timing.policy != OverrunPolicy::CatchUp)
        return "the overrun policy must be 0 (skip) or 1 (catch up)";
    if (timing.period * timing.scale < kShortestStep)
        return "the period times the time scale must be at least 1 ns, the clock's step";
    // A wait of more than a century is a slip of the keyboard, not a run.
    if (timing.period * timing.scale * kNanosecondsPerSecond >= kFarAhead)
        return "the period times the time scale must be under 146 years, the clock's range";
    return nullptr;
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
        seen += static_cast<std::int64_t>(bins_[bin]);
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
    if (policy != PEXU_PACE_SKIP && policy != PEXU_PACE_CATCH_UP) return nullptr;
    pexu::PacerTiming timing;
    timing.period = period;
    timing.margin = margin;
    timing.policy = static_cast<pexu::OverrunPolicy>(policy);
    if (pexu::timingProblem(timing) != nullptr) return nullptr;
    return pexu::guarded(static_cast<PEXU_Pacer *>(nullptr), [&] {
        return new (std::nothrow) PEXU_Pacer{{pexu::activePacing(), timing}};
    });
}

extern "C" PEXU_API int PEXU_PacerWait(PEXU_Pacer *pacer, double until, long long *step, double *lateness) {
    if (pacer == nullptr) return -1;
    // Below 0 or not a number: no limit (and past a century, none either).
    const std::int64_t limit =
        until >= 0 ? pacer->pacer.start() + pexu::nanoseconds(until) : pexu::Pacer::kNoLimit;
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
