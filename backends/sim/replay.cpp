#include "replay.h"

#include "session.h"
#include "wire.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace pexusim {
namespace {

constexpr const char *kSessionVariable = kReplaySessionVariable;
enum SessionNumber {
    Accesses,
    NextChange,
    ChangeCount, // of the recording, so a changed file starts afresh
    DivergenceAccess,
    DivergenceFrame,
    SessionNumbers
};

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

void FrameFollower::dataWritten(std::uint8_t data) {
    const bool selected = (data & kChipSelectBits) != 0;
    const bool wasSelected = (data_ & kChipSelectBits) != 0;
    const bool clockHigh = (data & kClockBit) != 0;
    const bool fallingEdge = (data_ & kClockBit) && !clockHigh;
    data_ = data;
    if (!selected) {
        if (wasSelected) cycle_ = kCyclesPerFrame;
        return;
    }
    if (!wasSelected) {
        ++frames_;
        edges_ = 0;
        cycle_ = 1;
        line_ = chipLineOf(data);
        device_ = endpoint_ = -1;
    }
    if (fallingEdge) {
        ++edges_;
        if (edges_ == kDeviceEdge) device_ = nibbleOfData(data);
        if (edges_ == kEndpointEdge) endpoint_ = nibbleOfData(data);
        cycle_ = edges_ + 1;
    } else if (clockHigh) {
        cycle_ = edges_ + 2; // the cycle whose edge comes next
    }
    if (cycle_ > kCyclesPerFrame - 1) cycle_ = kCyclesPerFrame + 1;
}

std::string FrameFollower::where() const {
    if (frames_ == 0) return "before the first frame";
    std::string text =
        "in frame " + std::to_string(frames_) + " (cs" + std::to_string(static_cast<unsigned>(line_));
    if (device_ >= 0) text += ", device " + std::to_string(static_cast<unsigned>(device_));
    if (endpoint_ >= 0) text += ", endpoint " + std::to_string(static_cast<unsigned>(endpoint_));
    return text + "), " + cycleName(cycle_);
}

// ==== Replay ================================================================

Replay::Replay(int port, Recording recording) : port_(port), recording_(std::move(recording)) {
    trace_.followAccesses(&bindingAccesses_);
    if (!recording_.changes.empty()) lastTime_ = recording_.changes.back().time;
    if (marked()) lastTime_ = recording_.accesses.size();
    restart();
    restore();
}

Replay::~Replay() {
    trace_.close();
    save();
}

void Replay::restart() {
    accesses_ = 0;
    next_ = 0;
    data_ = recording_.initialData;
    status_ = recording_.initialStatus;
    frames_ = FrameFollower();
    divergenceAccess_ = divergenceFrame_ = 0;
    divergence_.clear();
}

void Replay::restore() {
    SessionState saved;
    if (!restoreSession(kSessionVariable, recording_.source, SessionNumbers, saved)) return;
    if (saved.numbers[ChangeCount] != recording_.changes.size() ||
        saved.numbers[NextChange] > recording_.changes.size())
        return;
    for (std::size_t i = 0; i < saved.numbers[NextChange]; ++i) apply(recording_.changes[i]);
    next_ = static_cast<std::size_t>(saved.numbers[NextChange]);
    accesses_ = saved.numbers[Accesses];
    divergenceAccess_ = saved.numbers[DivergenceAccess];
    divergenceFrame_ = saved.numbers[DivergenceFrame];
    divergence_ = saved.text;
    restored_ = true;
}

void Replay::save() const {
    SessionState state;
    state.path = recording_.source;
    state.numbers.assign(SessionNumbers, 0);
    state.numbers[Accesses] = accesses_;
    state.numbers[NextChange] = next_;
    state.numbers[ChangeCount] = recording_.changes.size();
    state.numbers[DivergenceAccess] = divergenceAccess_;
    state.numbers[DivergenceFrame] = divergenceFrame_;
    state.text = divergence_;
    saveSession(kSessionVariable, state);
}

void Replay::apply(const LineChange &change) {
    if (change.dataChanged) frames_.dataWritten(change.data);
    data_ = change.data;
    status_ = change.status;
}

ReplayState Replay::state() const {
    if (divergenceAccess_ != 0) return ReplayState::Diverged;
    const bool atTheEnd =
        marked() ? accesses_ >= recording_.accesses.size() : next_ >= recording_.changes.size();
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
    if (marked()) return nextMarked();
    if (!recording_.timeCountsAccesses) return nextInOrder(hostWrites, written);
    if (next_ < recording_.changes.size() && recording_.changes[next_].time == accesses_) {
        const LineChange &change = recording_.changes[next_++];
        apply(change);
        if (change.dataChanged) return {Kind::Write, change.data, change.time};
        return {Kind::Read, change.status, change.time};
    }
    const Kind kind = next_ < recording_.changes.size() ? Kind::Unchanged : Kind::Ended;
    return {kind, hostWrites ? data_ : status_, accesses_};
}

// A recording that marks every access says what each one was.
Replay::Recorded Replay::nextMarked() {
    if (accesses_ > recording_.accesses.size()) return {Kind::Ended, data_, accesses_};
    if (next_ < recording_.changes.size() && recording_.changes[next_].time == accesses_)
        apply(recording_.changes[next_++]);
    switch (recording_.accesses[static_cast<std::size_t>(accesses_ - 1)]) {
    case AccessKind::DataWrite: return {Kind::Write, data_, accesses_};
    case AccessKind::StatusRead: return {Kind::Read, status_, accesses_};
    case AccessKind::Elsewhere: break;
    }
    return {Kind::Elsewhere, 0, accesses_};
}

// The recording's next data change is the host's next write of another
// value; the status changes before it are the reads of the current cycle.
Replay::Recorded Replay::nextInOrder(bool hostWrites, std::uint8_t written) {
    if (!hostWrites) return {Kind::Read, statusOfThisCycle(), 0};
    if (written == data_) return {Kind::Unchanged, data_, 0};
    std::size_t at = next_;
    while (at < recording_.changes.size() && !recording_.changes[at].dataChanged) ++at;
    if (at == recording_.changes.size()) return {Kind::Ended, data_, lastTime_};
    for (; next_ <= at; ++next_) apply(recording_.changes[next_]);
    return {Kind::Write, data_, recording_.changes[at].time};
}

// The status the host sampled at the end of the current cycle: the last
// recorded before the next data write.
std::uint8_t Replay::statusOfThisCycle() const {
    std::uint8_t status = status_;
    for (std::size_t at = next_; at < recording_.changes.size() && !recording_.changes[at].dataChanged; ++at)
        status = recording_.changes[at].status;
    return status;
}

std::uint8_t Replay::read(std::uint16_t address) {
    beginAccess();
    const bool status = address == static_cast<std::uint16_t>(port_ + 1);
    const Recorded recorded = nextRecorded(false, 0);
    const std::uint8_t value = status && recorded.kind == Kind::Read ? recorded.value : status_;
    const bool matches = (recorded.kind == Kind::Ended && !marked()) || recorded.kind == Kind::Unchanged ||
                         (recorded.kind == Kind::Read && status) ||
                         (recorded.kind == Kind::Elsewhere && !status);
    compare(recorded, matches,
            status ? "the host read the status register" : "the host read port " + hexByte(address));
    if (!status) return kIdleStatus;
    trace_.statusRead(bindingAccesses_, value);
    return value;
}

void Replay::write(std::uint16_t address, std::uint8_t value) {
    beginAccess();
    const bool data = address == static_cast<std::uint16_t>(port_);
    const Recorded recorded = nextRecorded(data, value);
    bool matches = false;
    switch (recorded.kind) {
    case Kind::Write: matches = data && recorded.value == value; break;
    case Kind::Read: matches = false; break;
    case Kind::Elsewhere: matches = !data; break;
    case Kind::Ended: matches = !marked() && (!data || value == data_); break;
    case Kind::Unchanged: matches = !data || value == data_; break;
    }
    compare(recorded, matches,
            data ? "the host wrote " + hexByte(value)
                 : "the host wrote " + hexByte(value) + " to port " + hexByte(address));
    if (data) trace_.dataWritten(bindingAccesses_, value);
}

void Replay::compare(const Recorded &recorded, bool matches, const std::string &host) {
    if (matches || divergenceAccess_ != 0) return;
    divergenceAccess_ = accesses_;
    divergenceFrame_ = frames_.frames();
    const std::uint64_t time = marked()                        ? recording_.timeOfAccess(accesses_)
                               : recording_.timeCountsAccesses ? accesses_
                                                               : recorded.time;
    divergence_ = "first divergence at port access " + std::to_string(accesses_) + " (" + timeText(time) +
                  " into the recording), " + frames_.where() + ": recorded " + describe(recorded) + ", " +
                  host;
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
    if (marked())
        return "nothing more (it ends with access " + std::to_string(lastTime_) + " at " +
               timeText(recording_.timeOfAccess(lastTime_)) + ")";
    return "nothing more (its last change is at " + timeText(lastTime_) + ")";
}

// A time in the recording's steps, in its own unit: "1234us", "50ns".
std::string Replay::timeText(std::uint64_t steps) const {
    const std::string &unit = recording_.timeUnit;
    std::size_t digits = 0;
    while (digits < unit.size() && unit[digits] >= '0' && unit[digits] <= '9') ++digits;
    const unsigned long long scale = digits ? std::strtoull(unit.substr(0, digits).c_str(), nullptr, 10) : 1;
    return std::to_string(steps * scale) + unit.substr(digits);
}

std::string Replay::summary() const {
    const std::string head = "pexusim: replay of " + recording_.source + ": ";
    switch (state()) {
    case ReplayState::Diverged: return head + divergence_;
    case ReplayState::MatchedToTheEnd:
        return head + "matched to the end, " + std::to_string(accesses_) + " port accesses";
    case ReplayState::Matching: break;
    }
    const std::string goesOn = recording_.timeCountsAccesses
                                   ? "the recording goes on to access " + std::to_string(lastTime_)
                                   : "the recording goes on for " +
                                         std::to_string(recording_.changes.size() - next_) + " more changes";
    return head + std::to_string(accesses_) + " port accesses match so far; " + goesOn;
}

std::string Replay::diagnosis() const {
    char port[16];
    std::snprintf(port, sizeof port, "0x%X", static_cast<unsigned>(port_));
    const std::string timing =
        recording_.timeCountsAccesses
            ? "one time step per port access, so the timing is compared too"
            : "time steps of " + recording_.timeUnit + ", so only the order of the changes is compared";
    const std::string text = "replaying " + recording_.source + " on port " + port + ": " +
                             std::to_string(recording_.changes.size()) + " line changes, " + timing + "\n";
    return text + summary().substr(sizeof "pexusim: " - 1) + "\n";
}

std::unique_ptr<Replay> openReplay(int port, const std::string &path, std::vector<std::string> &errors) {
    Recording recording;
    if (!loadRecording(path.c_str(), recording, errors)) return nullptr;
    return std::unique_ptr<Replay>(new Replay(port, std::move(recording)));
}

void forgetReplaySession() { forgetSession(kSessionVariable); }

} // namespace pexusim
