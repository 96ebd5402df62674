#include "step_cache.h"

#include "recording_file.h"
#include "regular_file.h"

#include <cstring>

namespace pexusim {

StepCache::~StepCache() {
    if (scratch_ != nullptr) std::fclose(scratch_);
}

// Past the budget the steps go on in the scratch file, a chunk at a time;
// without one they are dropped, and the recording is read again instead.
void StepCache::overflow() {
    if (scratch_ == nullptr) {
        if (!spill_ || (scratch_ = pexu::openScratchFile()) == nullptr) return drop();
        const bool written = writeScratch();
        std::vector<std::uint8_t>().swap(bytes_); // the budget's room, given back
        bytes_.reserve(kChunkBytes + kMaxStepBytes);
        if (!written) return drop();
        return;
    }
    if (!writeScratch()) drop();
}

void StepCache::finish() {
    if (scratch_ != nullptr && keeping_ && (!writeScratch() || std::fflush(scratch_) != 0)) drop();
    if (scratch_ != nullptr || !keeping_) return;
    end_ = bytes_.size();
    bytes_.resize(end_ + kMaxStepBytes); // within the room reserved
}

void StepCache::drop() {
    keeping_ = false;
    if (scratch_ != nullptr) std::fclose(scratch_);
    scratch_ = nullptr;
    std::vector<std::uint8_t>().swap(bytes_);
}

// The bytes in memory appended to the scratch file, short of the process's
// file-size limit (passing it would end the process).
bool StepCache::writeScratch() {
    const std::size_t size = bytes_.size();
    if (scratchBytes_ + size > pexu::recordingFileSizeLimit()) return false;
    if (size > 0 && std::fwrite(bytes_.data(), 1, size, scratch_) != size) return false;
    scratchBytes_ += size;
    bytes_.clear();
    return true;
}

void StepCache::start(std::uint8_t data, std::uint8_t status) {
    at_ = 0;
    time_ = 0;
    data_ = data;
    status_ = status;
    if (scratch_ == nullptr) return;
    end_ = 0;
    scratchEnd_ = std::fseek(scratch_, 0, SEEK_SET) != 0;
    readScratch();
}

// The unread bytes kept at the front, and the next chunk of the file after
// them; a step is never decoded from a chunk's cut end.
void StepCache::readScratch() {
    const std::size_t kept = end_ - at_;
    if (kept > 0 && at_ > 0) std::memmove(bytes_.data(), bytes_.data() + at_, kept);
    at_ = 0;
    bytes_.resize(kept + kChunkBytes + kMaxStepBytes);
    const std::size_t got = std::fread(bytes_.data() + kept, 1, kChunkBytes, scratch_);
    end_ = kept + got;
    std::memset(bytes_.data() + end_, 0, kMaxStepBytes);
    scratchEnd_ = got < kChunkBytes;
}

} // namespace pexusim
