// The steps of a recording kept while it is checked, a few bytes each, up
// to a fixed budget: a recording that fits is replayed from them instead
// of being read and parsed again, one that does not is streamed from its
// file as before, and the budget bounds the memory either way.
#ifndef PEXUSIM_STEP_CACHE_H
#define PEXUSIM_STEP_CACHE_H

#include "recording.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pexusim {

class StepCache {
public:
    // A step is a byte of flags (changed registers, access kind) holding
    // small time deltas, a longer delta in 7-bit groups, and the registers
    // that changed.
    // Room for the whole budget at once: growing past it would hold two
    // copies. Pages not written take no memory.
    explicit StepCache(std::size_t budget) : budget_(budget) { bytes_.reserve(budget + kMaxStepBytes); }

    void add(const RecordedStep &step) {
        if (!keeping_) return;
        const std::uint64_t delta = step.time - time_;
        time_ = step.time;
        unsigned flags = (step.dataChanged ? 1u : 0u) | (step.statusChanged ? 2u : 0u) |
                         static_cast<unsigned>(step.access) << 2;
        if (delta < 8) {
            bytes_.push_back(static_cast<std::uint8_t>(flags | delta << 5));
        } else {
            bytes_.push_back(static_cast<std::uint8_t>(flags | kLongDelta));
            for (std::uint64_t rest = delta;; rest >>= 7) {
                bytes_.push_back(static_cast<std::uint8_t>((rest & 0x7F) | (rest >= 0x80 ? 0x80 : 0)));
                if (rest < 0x80) break;
            }
        }
        if (step.dataChanged) bytes_.push_back(step.data);
        if (step.statusChanged) bytes_.push_back(step.status);
        if (bytes_.size() > budget_) {
            keeping_ = false;
            std::vector<std::uint8_t>().swap(bytes_);
        }
    }
    // Every step added is kept.
    bool whole() const { return keeping_; }

    // From the first step, with the registers before it.
    void start(std::uint8_t data, std::uint8_t status) {
        at_ = 0;
        time_ = 0;
        data_ = data;
        status_ = status;
    }
    bool next(RecordedStep &step) {
        if (at_ >= bytes_.size()) return false;
        const unsigned flags = bytes_[at_++];
        std::uint64_t delta = flags >> 5;
        if (flags & kLongDelta) {
            delta = 0;
            for (unsigned shift = 0; at_ < bytes_.size() && shift < 64; shift += 7) {
                const unsigned group = bytes_[at_++];
                delta |= static_cast<std::uint64_t>(group & 0x7F) << shift;
                if (!(group & 0x80)) break;
            }
        }
        time_ += delta;
        step.time = time_;
        step.dataChanged = (flags & 1u) != 0;
        step.statusChanged = (flags & 2u) != 0;
        step.access = static_cast<AccessKind>((flags >> 2) & 3u);
        if (step.dataChanged && at_ < bytes_.size()) data_ = bytes_[at_++];
        if (step.statusChanged && at_ < bytes_.size()) status_ = bytes_[at_++];
        step.data = data_;
        step.status = status_;
        return true;
    }

private:
    static constexpr unsigned kLongDelta = 0x10;
    static constexpr std::size_t kMaxStepBytes = 1 + 10 + 2;

    std::size_t budget_;
    std::vector<std::uint8_t> bytes_;
    bool keeping_ = true;
    std::size_t at_ = 0;
    std::uint64_t time_ = 0;
    std::uint8_t data_ = 0, status_ = 0;
};

} // namespace pexusim

#endif /* PEXUSIM_STEP_CACHE_H */
