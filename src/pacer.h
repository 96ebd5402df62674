// The one pacer of the library: steps on a schedule from the start of a run,
// each deadline computed from that start on a monotonic clock (never from
// the previous wake-up, so nothing drifts), reached by sleeping to shortly
// before it and spinning the rest. The real-time block, the tool's watch
// and pexu_watch use it (the latter two through PEXU_Pacer*).
#ifndef PEXU_PACER_H
#define PEXU_PACER_H

#include "pacing.h"

#include <cstdint>

namespace pexu {

enum class OverrunPolicy {
    Skip = 0,   // after an overrun the next step is the next one still ahead
    CatchUp = 1 // every step is taken, late ones without waiting
};

struct PacerTiming {
    double period = 1e-3; // schedule seconds between steps
    double first = 0;     // schedule seconds from the start to step 0
    double scale = 1;     // wall seconds per schedule second
    double margin = 0;    // wall seconds before a deadline where the spin starts
    OverrunPolicy policy = OverrunPolicy::Skip;
};

class Pacer {
public:
    // Opens the platform's fine timer; the start is now.
    Pacer(const PacingPlatform &platform, const PacerTiming &timing);
    ~Pacer();
    Pacer(const Pacer &) = delete;
    Pacer &operator=(const Pacer &) = delete;

    struct Step {
        std::int64_t index = 0;    // from 0
        std::int64_t lateness = 0; // ns after its deadline that the wait ended
        bool overrun = false;      // it started after the next step's deadline
    };

    // Wait for the step due next, but not past the clock time limit. False
    // when the limit comes first (nothing is taken). A step that starts
    // after its next deadline is an overrun and is taken at once; then the
    // policy picks the step after it.
    bool wait(std::int64_t limit, Step &taken);
    static constexpr std::int64_t kNoLimit = INT64_MAX;

    // A deadline too far ahead for the clock's 64-bit nanoseconds (more
    // than a century from the start) is kNever, never reached.
    std::int64_t deadline(std::int64_t index) const;
    static constexpr std::int64_t kNever = INT64_MAX;
    std::int64_t nextIndex() const { return next_; }
    std::int64_t overruns() const { return overruns_; }
    std::int64_t start() const { return start_; }
    std::int64_t now() const { return platform_.now(); }
    // Sleep (no spin) until the clock time given, for waits between steps.
    void sleepUntil(std::int64_t until);

private:
    void reach(std::int64_t due);
    // The first step at or after next_ whose deadline is after at.
    std::int64_t firstAhead(std::int64_t at) const;

    const PacingPlatform &platform_;
    PacerTiming timing_;
    std::int64_t margin_;
    PacingTimer *timer_;
    std::int64_t start_;
    std::int64_t next_ = 0;
    std::int64_t overruns_ = 0;
};

// Why a timing cannot be paced, in the words of the real-time block's
// refusals; null when it can. A step must last at least the clock's
// nanosecond, or every deadline would be the start, and less than the
// clock's range.
const char *timingProblem(const PacerTiming &timing);

// What tests put in place of the platform's clock and timer; null restores
// the platform's. Pacers made before keep theirs.
void replacePacing(const PacingPlatform *platform);
const PacingPlatform &activePacing();

// Lateness of many steps in 1 us bins (the last one gathers everything
// later), for the median and percentiles of an end-of-run line.
class LatenessRecord {
public:
    static constexpr int kBins = 20000; // up to 20 ms to the microsecond

    void add(std::int64_t lateness);
    std::int64_t count() const { return count_; }
    std::int64_t maximum() const { return maximum_; }
    // The lateness (ns, to the bin's microsecond) that a fraction of the
    // steps did not exceed; 0 without steps.
    std::int64_t quantile(double fraction) const;

private:
    std::int64_t count_ = 0;
    std::int64_t maximum_ = 0;
    // 64 bits: at a 1 ns period the host takes 7 million steps a second,
    // which would wrap a 32-bit bin within ten minutes.
    std::uint64_t bins_[kBins] = {};
};

} // namespace pexu

#endif /* PEXU_PACER_H */
