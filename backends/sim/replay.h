// The bus as a recording: answers the host's status reads with the recorded
// values in order and holds each of its data writes against the recorded
// one, naming the first access where the host went another way. Within one
// process the replay goes on across the simulator's unloading, as the
// recording went on across the bindings of the session it holds.
#ifndef PEXUSIM_REPLAY_H
#define PEXUSIM_REPLAY_H

#include "wire.h"
#include "recording.h"
#include "trace.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pexusim {

enum class ReplayState { Matching, MatchedToTheEnd, Diverged };

// Where the recording's frames stand: which frame, and which of its nine
// cycles, the latest recorded access belongs to.
// Followed at every recorded data change; the cycle is worked out only
// when named, from the edges and the latest data.
class FrameFollower {
public:
    void dataWritten(std::uint8_t data) {
        const unsigned before = data_;
        data_ = data;
        if (!(data & kChipSelectBits)) return;
        if (!(before & kChipSelectBits)) frameStarts(data);
        if (before & ~static_cast<unsigned>(data) & kClockBit) fallingEdge(data);
    }
    std::uint64_t frames() const { return frames_; }
    // "frame 12 (cs1, device 1, endpoint 2), its value nibble t1"
    std::string where() const;

private:
    void frameStarts(std::uint8_t data);
    void fallingEdge(std::uint8_t data) {
        ++edges_;
        if (edges_ == kDeviceEdge || edges_ == kEndpointEdge) nibbleAtEdge(data);
    }
    void nibbleAtEdge(std::uint8_t data);
    int cycle() const;

    std::uint8_t data_ = 0;
    std::uint64_t frames_ = 0;
    int edges_ = 0;
    int line_ = 0, device_ = -1, endpoint_ = -1;
};

class Replay {
public:
    Replay(int port, std::unique_ptr<RecordingStream> recording);
    ~Replay();
    Replay(const Replay &) = delete;
    Replay &operator=(const Replay &) = delete;

    // Most accesses a trace replays change nothing: those are answered
    // here, inline, the others where the recording is followed.
    std::uint8_t read(std::uint16_t address) {
        if (address != statusAddress_ || !(quiet() || recordedHere(false, 0))) return readRecorded(address);
        trace_.statusRead(bindingAccesses_, status_);
        return status_;
    }
    void write(std::uint16_t address, std::uint8_t value) {
        if (address != dataAddress_ || !((value == data_ && quiet()) || recordedHere(true, value)))
            return writeRecorded(address, value);
        trace_.dataWritten(bindingAccesses_, value);
    }
    // The effect of count read(address) calls, the values dropped; the
    // reads at which a recording changes nothing are taken together. count
    // is what is left to read, should one of them throw.
    void discardReads(std::uint16_t address, int &count);

    int port() const { return port_; }
    LineTrace &trace() { return trace_; }
    ReplayState state() const;
    std::uint64_t divergenceAccess() const { return divergenceAccess_; }
    std::uint64_t divergenceFrame() const { return divergenceFrame_; }
    // The outcome so far in one line, and with what is replayed.
    std::string summary() const;
    std::string diagnosis() const;

private:
    enum class Kind { Write, Read, Elsewhere, Unchanged, Ended };
    struct Recorded {
        Kind kind;
        std::uint8_t value;
        std::uint64_t time;
    };
    // What the host did, described only for a divergence.
    struct HostAccess {
        bool write;
        bool ownRegister; // the data register for a write, the status for a read
        std::uint16_t address;
        std::uint8_t value;
    };

    std::uint8_t readRecorded(std::uint16_t address);
    void writeRecorded(std::uint16_t address, std::uint8_t value);
    // An access, counted, at which a recording whose time counts accesses
    // changes nothing, within a binding that has begun.
    bool quiet() {
        if (aheadAt_ <= accesses_ + 1) return false;
        ++bindingAccesses_;
        ++accesses_;
        return true;
    }
    // An access, counted and replayed, that the recording holds as this
    // one (by its time, or as the next access it marks): a status read, or
    // this write.
    bool recordedHere(bool write, std::uint8_t value) {
        if (aheadAt_ != accesses_ + 1 || aheadKind_ != static_cast<std::uint8_t>(write) ||
            (write && ahead_.data != value))
            return false;
        stepHere();
        return true;
    }
    void stepHere();
    // Where the inline answers apply, in a binding that has begun: in a
    // recording whose time counts accesses, the access number of the step
    // read ahead; in one that marks every access, the next access; 0
    // otherwise (no access has that number). And what that step is.
    void aim() {
        aheadAt_ = !haveAhead_ || !accessedInBinding_ ? 0
                   : timed_                           ? ahead_.time
                   : marked_                          ? accesses_ + 1
                                                      : 0;
        aheadKind_ = kindOf(ahead_);
    }
    enum : std::uint8_t { kAheadRead, kAheadWrite, kAheadElsewhere };
    std::uint8_t kindOf(const RecordedStep &step) const {
        if (!marked_) return step.dataChanged ? kAheadWrite : kAheadRead;
        return step.access == AccessKind::DataWrite    ? kAheadWrite
               : step.access == AccessKind::StatusRead ? kAheadRead
                                                       : kAheadElsewhere;
    }
    void beginAccess();
    Recorded nextRecorded(bool hostWrites, std::uint8_t written);
    Recorded nextMarked();
    Recorded nextTimed(bool hostWrites);
    Recorded nextInOrder(bool hostWrites, std::uint8_t written);
    std::uint64_t lastTime() const { return facts_.marked ? facts_.steps : facts_.lastTime; }
    const RecordedStep *take() {
        const RecordedStep *step = recording_->next();
        if (step != nullptr) ++taken_;
        return step;
    }
    void lookAhead();
    void apply(const RecordedStep &step) {
        if (step.dataChanged) frames_.dataWritten(step.data);
        data_ = step.data;
        status_ = step.status;
        stepTime_ = step.time;
    }
    void compare(const Recorded &recorded, bool matches, const HostAccess &host) {
        if (!matches && divergenceAccess_ == 0) diverge(recorded, host);
    }
    void diverge(const Recorded &recorded, const HostAccess &host);
    std::string describe(const Recorded &recorded) const;
    std::string timeText(std::uint64_t steps) const;
    void restart();
    void restore();
    bool restoreSteps(std::uint64_t steps, std::uint64_t accesses);
    void save() const;

    int port_;
    std::uint16_t dataAddress_, statusAddress_;
    std::unique_ptr<RecordingStream> recording_;
    const RecordingFacts &facts_;
    bool timed_;  // time counts accesses, and no access is marked
    bool marked_; // every access is marked
    // Where the replay stands in the recording, counted across bindings.
    std::uint64_t accesses_ = 0;
    std::uint64_t next_ = 0;     // steps replayed
    std::uint64_t taken_ = 0;    // steps read from the stream (ahead in order)
    std::uint64_t stepTime_ = 0; // of the latest step replayed
    std::uint8_t data_ = 0, status_ = 0;
    // The next step not yet replayed, read ahead. Following the order of
    // the changes only, it is the next data change, and the status changes
    // before it are the ones the reads of this cycle see.
    RecordedStep ahead_;
    bool haveAhead_ = false;
    std::uint64_t aheadAt_ = 0;
    std::uint8_t aheadKind_ = kAheadElsewhere;
    std::uint64_t statusAhead_ = 0;
    std::uint8_t cycleStatus_ = 0;
    FrameFollower frames_;
    bool restored_ = false;
    bool accessedInBinding_ = false;
    std::uint64_t bindingAccesses_ = 0;
    std::uint64_t divergenceAccess_ = 0, divergenceFrame_ = 0;
    std::string divergence_;
    LineTrace trace_;
};

// The replay of the recording at path, or null with the reasons in errors.
std::unique_ptr<Replay> openReplay(int port, const std::string &path, std::vector<std::string> &errors);

// Start every later trace and replay of this process afresh.
void forgetReplaySession();

} // namespace pexusim

#endif /* PEXUSIM_REPLAY_H */
