// The steps of a recording kept while it is checked, a few bytes each: in
// memory up to a fixed budget, and beyond it (when asked to) in a scratch
// file of the process's own, read back a buffer at a time. A recording so
// kept is replayed from these bytes instead of being read and parsed
// again; one that cannot be (no scratch file, a full disk, the file-size
// limit) is streamed from its file as before. Memory stays bounded either
// way: the budget, or a buffer once the steps went to the scratch file.
#ifndef PEXUSIM_STEP_CACHE_H
#define PEXUSIM_STEP_CACHE_H

#include "recording.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace pexusim {

class StepCache {
public:
    // Room for the whole budget at once: growing past it would hold two
    // copies. Pages not written take no memory.
    StepCache(std::size_t budget, bool spill) : budget_(budget), spill_(spill) {
        bytes_.reserve(budget + 2 * kMaxStepBytes);
    }
    ~StepCache();
    StepCache(const StepCache &) = delete;
    StepCache &operator=(const StepCache &) = delete;

    // A step is a byte of flags (changed registers, access kind) holding
    // small time deltas, a longer delta in 7-bit groups, and the registers
    // that changed.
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
        if (bytes_.size() > (scratch_ != nullptr ? kChunkBytes : budget_)) overflow();
    }
    // After the last step added: the bytes still in memory go to the
    // scratch file, if the steps went there.
    void finish();
    // Every step added is kept.
    bool whole() const { return keeping_; }

    // From the first step, with the registers before it.
    void start(std::uint8_t data, std::uint8_t status);
    // Up to count steps into out; fewer at the end. The bytes end in a
    // step's room of zeros, so that a step is decoded without a check at
    // each byte; the registers and the time are kept in locals (a byte
    // stored through out could be any member, as far as the compiler knows).
    std::size_t next(RecordedStep *out, std::size_t count) {
        std::size_t got = 0;
        while (got < count) {
            if (end_ - at_ <= kMaxStepBytes && scratch_ != nullptr && !scratchEnd_) readScratch();
            if (at_ >= end_) break;
            // Short of the end by a step's most bytes while more may follow
            // in the scratch file: a step there may be cut.
            const bool more = scratch_ != nullptr && !scratchEnd_;
            const std::uint8_t *p = bytes_.data() + at_;
            const std::uint8_t *const limit = bytes_.data() + (more ? end_ - kMaxStepBytes : end_);
            std::uint64_t time = time_;
            std::uint8_t data = data_, status = status_;
            for (; got < count && p < limit; ++got) p = decode(p, time, data, status, out[got]);
            at_ = static_cast<std::size_t>(p - bytes_.data());
            time_ = time;
            data_ = data;
            status_ = status;
        }
        return got;
    }

private:
    static constexpr unsigned kLongDelta = 0x10;
    static constexpr std::size_t kMaxStepBytes = 1 + 10 + 2;
    // Written to and read from the scratch file at a time.
    static constexpr std::size_t kChunkBytes = 256 * 1024;

    static const std::uint8_t *decode(const std::uint8_t *p, std::uint64_t &time, std::uint8_t &data,
                                      std::uint8_t &status, RecordedStep &step) {
        const unsigned flags = *p++;
        std::uint64_t delta = flags >> 5;
        if (flags & kLongDelta) {
            delta = 0;
            for (unsigned shift = 0; shift < 64; shift += 7) {
                const unsigned group = *p++;
                delta |= static_cast<std::uint64_t>(group & 0x7F) << shift;
                if (!(group & 0x80)) break;
            }
        }
        time += delta;
        if (flags & 1u) data = *p++;
        if (flags & 2u) status = *p++;
        step.time = time;
        step.data = data;
        step.status = status;
        step.dataChanged = (flags & 1u) != 0;
        step.statusChanged = (flags & 2u) != 0;
        step.access = static_cast<AccessKind>((flags >> 2) & 3u);
        return p;
    }
    void overflow();
    void drop();
    bool writeScratch();
    void readScratch();

    std::size_t budget_;
    bool spill_;
    std::vector<std::uint8_t> bytes_;
    bool keeping_ = true;
    std::FILE *scratch_ = nullptr;
    std::uint64_t scratchBytes_ = 0; // written to it
    bool scratchEnd_ = false;        // read to its end
    std::size_t at_ = 0, end_ = 0;   // bytes_ from end_ on are the room of zeros
    std::uint64_t time_ = 0;
    std::uint8_t data_ = 0, status_ = 0;
};

// A recording's steps read by its own reader once, to check it, and kept
// meanwhile: replayed from the kept steps when all were kept.
class KeptStepStream : public RecordingStream {
protected:
    explicit KeptStepStream(const StepKeeping &keeping) : cache_(keeping.memory, keeping.spill) {}

    // Back to the first kept step; false when not all were kept.
    bool rewindToKeptSteps() {
        fromCache_ = cache_.whole();
        if (!fromCache_) return false;
        cache_.start(facts_.initialData, facts_.initialStatus);
        batch_.clear();
        at_ = 0;
        keptStepsEnded_ = false;
        return true;
    }
    bool refillFromKeptSteps() {
        // Past the end, each access of the replay asks again: making a
        // whole batch for it cost 0.5 us an access.
        if (keptStepsEnded_) return false;
        at_ = 0;
        batch_.resize(kStepsPerBatch); // a full batch is kept at its size
        batch_.resize(cache_.next(batch_.data(), kStepsPerBatch));
        keptStepsEnded_ = batch_.size() < kStepsPerBatch; // fewer only at the end
        return !batch_.empty();
    }

    StepCache cache_;
    bool fromCache_ = false;      // replaying from the kept steps
    bool keptStepsEnded_ = false; // the kept steps gave their last
};

} // namespace pexusim

#endif /* PEXUSIM_STEP_CACHE_H */
