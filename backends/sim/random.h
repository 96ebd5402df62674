// A small seeded generator (SplitMix64) of our own, so that a seed gives the
// same noise on every platform and standard library.
#ifndef PEXUSIM_RANDOM_H
#define PEXUSIM_RANDOM_H

#include <cstdint>

namespace pexusim {

class SeededRandom {
public:
    explicit SeededRandom(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // True with the probability given as a threshold out of 2^64 (see
    // thresholdFor).
    bool chance(std::uint64_t threshold) { return next() < threshold; }

    static std::uint64_t thresholdFor(double probability) {
        if (probability <= 0) return 0;
        if (probability >= 1) return ~0ull;
        return static_cast<std::uint64_t>(probability * 18446744073709551616.0);
    }

private:
    std::uint64_t state_;
};

} // namespace pexusim

#endif /* PEXUSIM_RANDOM_H */
