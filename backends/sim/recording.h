// A recorded session of the port's lines: the simulator's own trace, or a
// recording made on real hardware with the same wires. It is read as a
// stream of steps, a buffer at a time, so that a recording of any length
// replays in bounded memory: once through when it is opened, to check it
// and learn what the replay reports of it, and then again as replayed
// (from its steps kept meanwhile).
#ifndef PEXUSIM_RECORDING_H
#define PEXUSIM_RECORDING_H

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace pexusim {

enum class AccessKind : std::uint8_t { StatusRead, DataWrite, Elsewhere };

// One step: in a recording that marks every access (wires read and write),
// each access in order; otherwise each moment a register changed.
struct RecordedStep {
    std::uint64_t time = 0; // in the recording's time steps
    std::uint8_t data = 0;  // both registers after the step
    std::uint8_t status = 0;
    bool dataChanged = false;
    bool statusChanged = false;
    AccessKind access = AccessKind::Elsewhere; // in a marked recording
};

// What reading the whole recording found.
struct RecordingFacts {
    std::string source;
    // True when the steps' times number the port accesses: in the
    // simulator's trace each time step is one access, and a recording that
    // marks every access is numbered so when read. Then an access that
    // changed nothing still counts, and the replay can hold the host to the
    // recorded timing. Otherwise only the order of the changes is known.
    bool timeCountsAccesses = false;
    bool marked = false;          // its steps are accesses
    std::string timeUnit = "1us"; // of one time step, as the file says it
    std::uint8_t initialData = 0;
    std::uint8_t initialStatus = 0;
    std::uint64_t steps = 0;    // accesses when marked, changes otherwise
    std::uint64_t changes = 0;  // steps that changed a register
    std::uint64_t lastTime = 0; // of the last step
};

// Steps handed out at a time.
constexpr std::size_t kStepsPerBatch = 1024;

// The steps of a recording from its start. Any reader of a recording
// format gives them so; the replay reads nothing else.
class RecordingStream {
public:
    virtual ~RecordingStream() = default;
    const RecordingFacts &facts() const { return facts_; }

    // The next step, or null at the end (or where the file stopped reading
    // as it read when opened); valid until the next call.
    const RecordedStep *next() {
        if (at_ == batch_.size() && !refill()) return nullptr;
        return &batch_[at_++];
    }
    // Back to the first step; false when the file cannot be read again.
    virtual bool rewind() = 0;

protected:
    // Replace batch_ by the steps that follow (at_ back to 0); false at
    // the end.
    virtual bool refill() = 0;

    RecordingFacts facts_;
    std::vector<RecordedStep> batch_;
    std::size_t at_ = 0;
};

// The recording at path, read through once, its facts learnt, and set at
// its start; null with every problem in errors as "source:line: reason".
std::unique_ptr<RecordingStream> openRecording(const char *path, std::vector<std::string> &errors);

// The most memory the steps of a dump are kept in for its replay.
constexpr std::size_t kStepCacheBytes = 16u << 20;

// Where a dump's steps are kept for its replay, so that it is parsed once:
// in at most memory bytes, and with spill the rest in a scratch file. Steps
// kept nowhere are read again from the dump.
struct StepKeeping {
    std::size_t memory = kStepCacheBytes;
    bool spill = true;
};

// The same of a recording held as text, named source, its steps kept as
// keeping says.
std::unique_ptr<RecordingStream> recordingFromText(const std::string &text, const std::string &source,
                                                   std::vector<std::string> &errors,
                                                   const StepKeeping &keeping = StepKeeping());

// Text of a file or a name as a message may show it: printable characters
// only (others as \xHH), cut after limit characters of text.
std::string quotedText(const char *text, std::size_t size, std::size_t limit = std::string::npos);

// The recorder's own form (binary_stream.cpp): whether a file that starts
// with these bytes is in it, and its steps (the file taken, and opened
// again by path where the steps are kept nowhere).
bool startsAsRecordersOwnForm(const char *bytes, std::size_t size);
std::unique_ptr<RecordingStream> openBinaryRecording(std::FILE *file, const char *path,
                                                     std::vector<std::string> &errors,
                                                     const StepKeeping &keeping = StepKeeping());

} // namespace pexusim

#endif /* PEXUSIM_RECORDING_H */
