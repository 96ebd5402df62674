// The recorder's own form of a recording as steps for the replay: every
// access, in order, with its time in nanoseconds since the recording's
// start and the registers after it; the marks of a re-binding carry no
// access. Read through the recorder's streaming reader once, to check it,
// and replayed from its steps kept meanwhile (in memory or a scratch file),
// or read again where they could not be kept.
#include "recording.h"

#include "binary_recording.h"
#include "regular_file.h"
#include "step_cache.h"

#include <cstring>

namespace pexusim {
namespace {

class BinaryStream : public KeptStepStream {
public:
    BinaryStream(std::FILE *file, const char *path, const StepKeeping &keeping)
        : KeptStepStream(keeping), path_(path) {
        facts_.source = path;
        facts_.timeCountsAccesses = facts_.marked = true;
        facts_.timeUnit = "1ns";
        // Before the first access every line is 0.
        facts_.initialData = facts_.initialStatus = 0;
        batch_.reserve(kStepsPerBatch);
        opened_ = reader_.open(file, path, why_);
    }

    bool check(std::vector<std::string> &errors) {
        if (!opened_) return fail(errors, why_);
        while (const RecordedStep *step = next()) {
            ++facts_.steps;
            facts_.changes += step->dataChanged || step->statusChanged;
            facts_.lastTime = step->time;
            cache_.add(*step);
        }
        if (!reader_.problem().empty()) return fail(errors, reader_.problem());
        cache_.finish();
        return true;
    }

    bool rewind() override {
        if (rewindToKeptSteps()) return true;
        std::FILE *file = pexu::openRegularFileForReading(path_.c_str(), pexu::FileMode::Binary);
        batch_.clear();
        at_ = 0;
        data_ = status_ = 0;
        return file != nullptr && reader_.open(file, path_.c_str(), why_);
    }

private:
    // The reader's reason names the file first; the error names it once.
    bool fail(std::vector<std::string> &errors, const std::string &why) const {
        const std::size_t named = why.compare(0, path_.size() + 2, path_ + ": ") == 0 ? path_.size() + 2 : 0;
        const std::string reason = why.substr(named);
        errors.push_back(quotedText(path_.data(), path_.size()) +
                         ":0: " + quotedText(reason.data(), reason.size()));
        return false;
    }

    bool refill() override {
        if (fromCache_) return refillFromKeptSteps();
        at_ = 0;
        batch_.clear();
        pexurec::RecordedEvent event;
        while (batch_.size() < kStepsPerBatch && reader_.next(event)) {
            RecordedStep step;
            switch (event.kind) {
            case pexurec::RecordKind::DataWrite: step.access = AccessKind::DataWrite; break;
            case pexurec::RecordKind::StatusRead: step.access = AccessKind::StatusRead; break;
            case pexurec::RecordKind::Other:
                if (event.other == pexurec::OtherKind::BoundAgain) continue;
                step.access = AccessKind::Elsewhere;
                break;
            }
            step.time = event.time;
            step.data = event.data;
            step.status = event.status;
            step.dataChanged = event.data != data_;
            step.statusChanged = event.status != status_;
            data_ = event.data;
            status_ = event.status;
            batch_.push_back(step);
        }
        return !batch_.empty();
    }

    std::string path_;
    pexurec::BinaryRecordingReader reader_;
    bool opened_ = false;
    std::string why_;
    std::uint8_t data_ = 0, status_ = 0;
};

} // namespace

bool startsAsRecordersOwnForm(const char *bytes, std::size_t size) {
    return pexurec::startsAsBinaryRecording(bytes, size);
}

std::unique_ptr<RecordingStream> openBinaryRecording(std::FILE *file, const char *path,
                                                     std::vector<std::string> &errors,
                                                     const StepKeeping &keeping) {
    std::unique_ptr<BinaryStream> stream(new BinaryStream(file, path, keeping));
    if (!stream->check(errors)) return nullptr;
    if (!stream->rewind()) {
        errors.push_back(quotedText(path, std::strlen(path)) + ":0: cannot read the recording again");
        return nullptr;
    }
    return stream;
}

} // namespace pexusim
