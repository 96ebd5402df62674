#include "replay.h"

#include "session.h"
#include "wire.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace pexusim {
namespace {

constexpr const char *kSessionVariable = kReplaySessionVariable;
enum SessionNumber {
    Accesses,
    NextStep,
    // Of the recording, so that a changed file starts afresh.
    StepCount,
    ChangeCount,
    LastTime,
    DivergenceAccess,
    DivergenceFrame,
    SessionNumbers
};
// Far more accesses than any session makes; a saved count beyond it is no
// count the replay kept.
constexpr std::uint64_t kMaxAccesses = 1ull << 62;

constexpr int kCyclesPerFrame = 9;

std::string hexByte(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

const char *cycleName(int cycle) {
    static const char *kNames[kCyclesPerFrame + 1] = {
        "",
        "its chip-select cycle",
        "its device nibble",
        "its endpoint nibble",
        "its value nibble t3 (bits 12-15)",
        "its value nibble t2 (bits 8-11)",
        "its value nibble t1 (bits 4-7)",
        "its value nibble t0 (bits 0-3)",
        "its check nibble",
        "its closing deselect",
    };
    return cycle >= 0 && cycle <= kCyclesPerFrame ? kNames[cycle] : "a clock edge after its check nibble";
}

int chipLineOf(std::uint8_t data) {
    for (int line = 1; line <= kChipLines; ++line)
        if (data & chipSelectBit(line)) return line;
    return 0;
}

} // namespace

// ==== Frames of the recording ===============================================

void FrameFollower::frameStarts(std::uint8_t data) {
    ++frames_;
    edges_ = 0;
    line_ = chipLineOf(data);
    device_ = endpoint_ = -1;
}

void FrameFollower::nibbleAtEdge(std::uint8_t data) {
    (edges_ == kDeviceEdge ? device_ : endpoint_) = nibbleOfData(data);
}

// After a frame's end its closing deselect; within it, the cycle whose edge
// comes next while the clock is high, the one after the latest edge while
// it is low.
int FrameFollower::cycle() const {
    if (!(data_ & kChipSelectBits)) return kCyclesPerFrame;
    const int cycle = edges_ + ((data_ & kClockBit) ? 2 : 1);
    return cycle > kCyclesPerFrame - 1 ? kCyclesPerFrame + 1 : cycle;
}

std::string FrameFollower::where() const {
    if (frames_ == 0) return "before the first frame";
    std::string text =
        "in frame " + std::to_string(frames_) + " (cs" + std::to_string(static_cast<unsigned>(line_));
    if (device_ >= 0) text += ", device " + std::to_string(static_cast<unsigned>(device_));
    if (endpoint_ >= 0) text += ", endpoint " + std::to_string(static_cast<unsigned>(endpoint_));
    return text + "), " + cycleName(cycle());
}

// ==== Replay ================================================================

Replay::Replay(int port, std::unique_ptr<RecordingStream> recording)
    : port_(port), dataAddress_(static_cast<std::uint16_t>(port)),
      statusAddress_(static_cast<std::uint16_t>(port + 1)), recording_(std::move(recording)),
      facts_(recording_->facts()), timed_(facts_.timeCountsAccesses && !facts_.marked),
      marked_(facts_.marked) {
    trace_.followAccesses(&bindingAccesses_);
    restart();
    restore();
}

Replay::~Replay() {
    trace_.close();
    save();
}

void Replay::restart() {
    accesses_ = next_ = stepTime_ = 0;
    data_ = facts_.initialData;
    status_ = facts_.initialStatus;
    frames_ = FrameFollower();
    divergenceAccess_ = divergenceFrame_ = 0;
    divergence_.clear();
    haveAhead_ = false;
    if (taken_ > 0) recording_->rewind();
    taken_ = 0;
    lookAhead();
    aim();
}

// Within one process, a later binding goes on where the last one left the
// same recording. Anything in the saved state that the recording and the
// replay's own rules could not have left means no session: start afresh.
void Replay::restore() {
    SessionState saved;
    if (!restoreSession(kSessionVariable, facts_.source, SessionNumbers, saved)) return;
    const std::vector<std::uint64_t> &n = saved.numbers;
    const bool same =
        n[StepCount] == facts_.steps && n[ChangeCount] == facts_.changes && n[LastTime] == facts_.lastTime;
    const bool sound = n[NextStep] <= facts_.steps && n[Accesses] <= kMaxAccesses &&
                       n[DivergenceAccess] <= n[Accesses] &&
                       (!facts_.marked || n[NextStep] == std::min(n[Accesses], facts_.steps));
    bool printable = (n[DivergenceAccess] != 0) == !saved.text.empty();
    for (const char c : saved.text) printable = printable && c >= 0x20 && c < 0x7F;
    if (!same || !sound || !printable || !restoreSteps(n[NextStep], n[Accesses]) ||
        n[DivergenceFrame] > frames_.frames()) {
        restart();
        return;
    }
    accesses_ = n[Accesses];
    divergenceAccess_ = n[DivergenceAccess];
    divergenceFrame_ = n[DivergenceFrame];
    divergence_ = saved.text;
    restored_ = true;
}

// Replay the first steps again, as the last binding did.
bool Replay::restoreSteps(std::uint64_t steps, std::uint64_t accesses) {
    if (taken_ > 0) recording_->rewind();
    haveAhead_ = false;
    taken_ = 0;
    for (; next_ < steps; ++next_) {
        const RecordedStep *step = take();
        if (step == nullptr) return false;
        apply(*step);
    }
    if (facts_.timeCountsAccesses && !facts_.marked && steps > 0 && stepTime_ > accesses) return false;
    lookAhead();
    aim();
    return true;
}

void Replay::save() const {
    SessionState state;
    state.path = facts_.source;
    state.numbers.assign(SessionNumbers, 0);
    state.numbers[Accesses] = accesses_;
    state.numbers[NextStep] = next_;
    state.numbers[StepCount] = facts_.steps;
    state.numbers[ChangeCount] = facts_.changes;
    state.numbers[LastTime] = facts_.lastTime;
    state.numbers[DivergenceAccess] = divergenceAccess_;
    state.numbers[DivergenceFrame] = divergenceFrame_;
    state.text = divergence_;
    saveSession(kSessionVariable, state);
}

// Following the order of the changes only: read on to the next data
// change, keeping the status the reads of this cycle see. A recording that
// marks every access has its next access read ahead.
void Replay::lookAhead() {
    if (facts_.marked) {
        const RecordedStep *step = take();
        if (step != nullptr) ahead_ = *step;
        haveAhead_ = step != nullptr;
        return;
    }
    if (facts_.timeCountsAccesses) return;
    statusAhead_ = 0;
    cycleStatus_ = status_;
    haveAhead_ = false;
    while (const RecordedStep *step = take()) {
        if (step->dataChanged) {
            ahead_ = *step;
            haveAhead_ = true;
            return;
        }
        ++statusAhead_;
        cycleStatus_ = step->status;
    }
}

ReplayState Replay::state() const {
    if (divergenceAccess_ != 0) return ReplayState::Diverged;
    const bool atTheEnd = facts_.marked ? accesses_ >= facts_.steps : next_ >= facts_.steps;
    return atTheEnd ? ReplayState::MatchedToTheEnd : ReplayState::Matching;
}

// A binding that finds the recording replayed to the end, without a
// divergence, is the host running its session again: it starts over.
void Replay::beginAccess() {
    ++bindingAccesses_;
    if (!accessedInBinding_) {
        accessedInBinding_ = true;
        if (restored_ && state() == ReplayState::MatchedToTheEnd) restart();
    }
    ++accesses_;
}

// What the recording did at this access. With time counting accesses, the
// recorded access of the same number; otherwise only the changes' order is
// known and the host is followed from change to change.
Replay::Recorded Replay::nextRecorded(bool hostWrites, std::uint8_t written) {
    if (facts_.marked) return nextMarked();
    if (!facts_.timeCountsAccesses) return nextInOrder(hostWrites, written);
    return nextTimed(hostWrites);
}

Replay::Recorded Replay::nextTimed(bool hostWrites) {
    if (!haveAhead_) {
        const RecordedStep *step = take();
        if (step != nullptr) ahead_ = *step;
        haveAhead_ = step != nullptr;
    }
    if (haveAhead_ && ahead_.time == accesses_) {
        haveAhead_ = false;
        ++next_;
        apply(ahead_);
        if (ahead_.dataChanged) return {Kind::Write, ahead_.data, ahead_.time};
        return {Kind::Read, ahead_.status, ahead_.time};
    }
    return {haveAhead_ ? Kind::Unchanged : Kind::Ended, hostWrites ? data_ : status_, accesses_};
}

// A recording that marks every access says what each one was.
Replay::Recorded Replay::nextMarked() {
    if (accesses_ > facts_.steps || !haveAhead_) return {Kind::Ended, data_, accesses_};
    const RecordedStep step = ahead_;
    lookAhead();
    ++next_;
    apply(step);
    switch (step.access) {
    case AccessKind::DataWrite: return {Kind::Write, data_, accesses_};
    case AccessKind::StatusRead: return {Kind::Read, status_, accesses_};
    case AccessKind::Elsewhere: break;
    }
    return {Kind::Elsewhere, 0, accesses_};
}

// The recording's next data change is the host's next write of another
// value; the status changes before it are the reads of the current cycle.
// After the last data change they are the device letting its lines go,
// which the host's reads after its last write take in.
Replay::Recorded Replay::nextInOrder(bool hostWrites, std::uint8_t written) {
    if (!hostWrites) {
        const std::uint8_t status = statusAhead_ > 0 ? cycleStatus_ : status_;
        if (!haveAhead_ && statusAhead_ > 0) {
            next_ += statusAhead_;
            status_ = cycleStatus_;
            statusAhead_ = 0;
        }
        return {Kind::Read, status, 0};
    }
    if (written == data_) return {Kind::Unchanged, data_, 0};
    if (!haveAhead_) return {Kind::Ended, data_, lastTime()};
    next_ += statusAhead_ + 1;
    apply(ahead_);
    const std::uint64_t time = ahead_.time;
    lookAhead();
    return {Kind::Write, data_, time};
}

std::uint8_t Replay::readRecorded(std::uint16_t address) {
    beginAccess();
    const bool status = address == static_cast<std::uint16_t>(port_ + 1);
    const Recorded recorded = nextRecorded(false, 0);
    const std::uint8_t value = status && recorded.kind == Kind::Read ? recorded.value : status_;
    const bool matches = (recorded.kind == Kind::Ended && !facts_.marked) ||
                         recorded.kind == Kind::Unchanged || (recorded.kind == Kind::Read && status) ||
                         (recorded.kind == Kind::Elsewhere && !status);
    compare(recorded, matches, HostAccess{false, status, address, 0});
    aim();
    if (!status) return kIdleStatus;
    trace_.statusRead(bindingAccesses_, value);
    return value;
}

void Replay::writeRecorded(std::uint16_t address, std::uint8_t value) {
    beginAccess();
    const bool data = address == static_cast<std::uint16_t>(port_);
    const Recorded recorded = nextRecorded(data, value);
    bool matches = false;
    switch (recorded.kind) {
    case Kind::Write: matches = data && recorded.value == value; break;
    case Kind::Read: matches = false; break;
    case Kind::Elsewhere: matches = !data; break;
    case Kind::Ended: matches = !facts_.marked && (!data || value == data_); break;
    case Kind::Unchanged: matches = !data || value == data_; break;
    }
    compare(recorded, matches, HostAccess{true, data, address, value});
    aim();
    if (data) trace_.dataWritten(bindingAccesses_, value);
}

// The access the step read ahead holds, replayed, and the next step read.
// The step is copied whole and its time taken from where it was read: a
// copy member by member is stored in overlapping parts, which the time
// read back from it would wait for.
void Replay::stepHere() {
    ++bindingAccesses_;
    ++accesses_;
    ++next_;
    apply(ahead_);
    const RecordedStep *step = take();
    haveAhead_ = step != nullptr;
    if (step == nullptr) {
        aheadAt_ = 0;
        return;
    }
    std::memcpy(&ahead_, step, sizeof ahead_);
    // The inline answers apply here, so they go on.
    aheadAt_ = marked_ ? accesses_ + 1 : step->time;
    aheadKind_ = kindOf(*step);
}

// A run of reads at which the trace changes nothing is counted at once:
// only its first can change what the host's own trace shows.
void Replay::discardReads(std::uint16_t address, int &count) {
    while (count > 0) {
        const std::uint64_t next = accesses_ + 1;
        if (address == statusAddress_ && aheadAt_ > next) {
            const std::uint64_t quietRun = aheadAt_ - next;
            const int run = quietRun < static_cast<std::uint64_t>(count) ? static_cast<int>(quietRun) : count;
            trace_.statusRead(bindingAccesses_ + 1, status_);
            bindingAccesses_ += static_cast<std::uint64_t>(run);
            accesses_ += static_cast<std::uint64_t>(run);
            count -= run;
            continue;
        }
        --count; // before the read: one that throws is made all the same
        if (address == statusAddress_ && aheadAt_ == next && aheadKind_ == kAheadRead) {
            stepHere(); // the read the recording holds here, as read() takes it
            trace_.statusRead(bindingAccesses_, status_);
        } else {
            readRecorded(address);
        }
    }
}

void Replay::diverge(const Recorded &recorded, const HostAccess &host) {
    divergenceAccess_ = accesses_;
    divergenceFrame_ = frames_.frames();
    const std::uint64_t time = facts_.marked ? (accesses_ <= facts_.steps ? stepTime_ : facts_.lastTime)
                               : facts_.timeCountsAccesses ? accesses_
                                                           : recorded.time;
    const std::string what = host.write ? (host.ownRegister ? "the host wrote " + hexByte(host.value)
                                                            : "the host wrote " + hexByte(host.value) +
                                                                  " to port " + hexByte(host.address))
                                        : (host.ownRegister ? std::string("the host read the status register")
                                                            : "the host read port " + hexByte(host.address));
    divergence_ = "first divergence at port access " + std::to_string(accesses_) + " (" + timeText(time) +
                  " into the recording), " + frames_.where() + ": recorded " + describe(recorded) + ", " +
                  what;
}

std::string Replay::describe(const Recorded &recorded) const {
    switch (recorded.kind) {
    case Kind::Write: return "a write of " + hexByte(recorded.value) + " to the data register";
    case Kind::Read: return "a status read giving " + hexByte(recorded.value);
    case Kind::Unchanged:
        return "an access that changed nothing (data " + hexByte(data_) + ", status " + hexByte(status_) +
               ")";
    case Kind::Elsewhere: return "an access to another port";
    case Kind::Ended: break;
    }
    if (facts_.marked)
        return "nothing more (it ends with access " + std::to_string(facts_.steps) + " at " +
               timeText(facts_.lastTime) + ")";
    return "nothing more (its last change is at " + timeText(facts_.lastTime) + ")";
}

// A time in the recording's steps, in its own unit: "1234us", "50ns".
std::string Replay::timeText(std::uint64_t steps) const {
    const std::string unit = quotedText(facts_.timeUnit.data(), facts_.timeUnit.size());
    std::size_t digits = 0;
    while (digits < unit.size() && unit[digits] >= '0' && unit[digits] <= '9') ++digits;
    const unsigned long long scale = digits ? std::strtoull(unit.substr(0, digits).c_str(), nullptr, 10) : 1;
    return std::to_string(steps * scale) + unit.substr(digits);
}

std::string Replay::summary() const {
    const std::string head =
        "pexusim: replay of " + quotedText(facts_.source.data(), facts_.source.size()) + ": ";
    switch (state()) {
    case ReplayState::Diverged: return head + divergence_;
    case ReplayState::MatchedToTheEnd:
        return head + "matched to the end, " + std::to_string(accesses_) + " port accesses";
    case ReplayState::Matching: break;
    }
    const std::string goesOn =
        facts_.timeCountsAccesses
            ? "the recording goes on to access " + std::to_string(lastTime())
            : "the recording goes on for " + std::to_string(facts_.steps - next_) + " more changes";
    return head + std::to_string(accesses_) + " port accesses match so far; " + goesOn;
}

std::string Replay::diagnosis() const {
    char port[16];
    std::snprintf(port, sizeof port, "0x%X", static_cast<unsigned>(port_));
    const std::string timing = facts_.timeCountsAccesses
                                   ? "one time step per port access, so the timing is compared too"
                                   : "time steps of " +
                                         quotedText(facts_.timeUnit.data(), facts_.timeUnit.size()) +
                                         ", so only the order of the changes is compared";
    const std::string text = "replaying " + quotedText(facts_.source.data(), facts_.source.size()) +
                             " on port " + port + ": " + std::to_string(facts_.changes) + " line changes, " +
                             timing + "\n";
    return text + summary().substr(sizeof "pexusim: " - 1) + "\n";
}

std::unique_ptr<Replay> openReplay(int port, const std::string &path, std::vector<std::string> &errors) {
    std::unique_ptr<RecordingStream> recording = openRecording(path.c_str(), errors);
    if (!recording) return nullptr;
    return std::unique_ptr<Replay>(new Replay(port, std::move(recording)));
}

void forgetReplaySession() { forgetSession(kSessionVariable); }

} // namespace pexusim
