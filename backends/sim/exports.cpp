// The simulator's exported functions: the port-access interface the core
// binds, and the simulator's own functions of pexusim.h. One bus per loaded
// library, built from the configuration when the library is first used and
// dropped, with its summary line, when the library is unloaded. A library
// that stays loaded between bindings (the Scilab toolbox holds it) keeps its
// bus, so its devices keep their state as powered devices do.
#include "pexusim.h"

#include "bus.h"
#include "c_boundary.h"
#include "compiler.h"
#include "port_abi.h"
#include "replay.h"
#include "session.h"
#include "wire.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace pexusim {
namespace {

bool environmentFlag(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

const char *environmentPath(const char *name) {
    const char *value = std::getenv(name);
    return (value != nullptr && *value != '\0') ? value : nullptr;
}

void copyOut(const std::string &text, char *out, int size) {
    if (out == nullptr || size <= 0) return;
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

constexpr int kSummarySize = 256;

// The refusal this process last said, as a hash of its lines.
constexpr const char *kRefusalSaidVariable = "PEXU_SIM_REFUSAL_SAID";

// True when these lines are the ones last said; otherwise they are noted
// as said now.
bool alreadySaid(const std::vector<std::string> &lines) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::string &line : lines)
        for (const char c : line + '\n') hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    SessionState said;
    if (restoreSession(kRefusalSaidVariable, "", 1, said) && said.numbers[0] == hash) return true;
    said.path.clear();
    said.numbers.assign(1, hash);
    said.text.clear();
    saveSession(kRefusalSaidVariable, said);
    return false;
}

// A NUL-terminated text that needs no allocation, for the failure paths.
void copyOut(const char *text, char *out, int size) {
    if (out != nullptr && size > 0) std::snprintf(out, static_cast<std::size_t>(size), "%s", text);
}

// Parse the named file, or the built-in bus without one.
bool readDescription(const char *path, BusDescription &description, std::vector<std::string> &errors) {
    if (path != nullptr) return loadBusDescription(path, description, errors);
    return parseBusDescription(builtInBusDescription(), kBuiltInSource, description, errors);
}

class Simulator {
public:
    ~Simulator() {
        if (!loaded_ || !environmentFlag(PEXUSIM_SUMMARY_VARIABLE)) return;
        char line[kSummarySize];
        if (pexu::guarded(-1, [&] { return summary(line, sizeof line); }) >= 0)
            std::fprintf(stderr, "%s\n", line);
    }

    // The bus, loading it on first use; null while the configuration is
    // refused. Inlined into every port access, the load itself is not.
    Bus *bus() {
        if (!loaded_) reload();
        return bus_.get();
    }

    // The bus while one stands: the test on every port access. Before the
    // first access (and while the description is refused) there is none.
    Bus *standingBus() const { return bus_.get(); }

    // Something answers the port: a bus of devices or a replay.
    bool usable() { return bus() != nullptr || replay_ != nullptr; }
    Replay *replay() { return replay_.get(); }

    // Port accesses while no bus stands: a replay answers them all here;
    // the first access loads the bus or the replay.
    std::uint8_t readWithoutBus(std::uint16_t address) {
        if (replay_) return pexu::guarded(kIdleStatus, [&] { return replay_->read(address); });
        return readLoading(address);
    }
    void writeWithoutBus(std::uint16_t address, std::uint8_t value) {
        if (replay_) return pexu::guarded([&] { replay_->write(address, value); });
        writeLoading(address, value);
    }
    // A batch of discarded reads while no bus stands: a replay takes them
    // in one call; otherwise each read as Inp32 makes it, until the first
    // one loads a bus or a replay, which takes the rest.
    void discardWithoutBus(std::uint16_t address, int count) {
        if (replay_) return discardReplayed(address, count);
        discardLoading(address, count);
    }
    void discardReplayed(std::uint16_t address, int count) {
        // A read that throws is dropped, as Inp32 drops it; the rest go on.
        while (count > 0) pexu::guarded([&] { replay_->discardReads(address, count); });
    }
    PEXU_COLD void discardLoading(std::uint16_t address, int count) {
        for (; count > 0; --count) {
            if (Bus *bus = standingBus()) return bus->discardReads(address, count);
            if (replay_) return discardReplayed(address, count);
            readWithoutBus(address);
        }
    }
    PEXU_COLD std::uint8_t readLoading(std::uint16_t address) {
        if (Bus *bus = this->bus()) return bus->read(address);
        if (!replay_) return kIdleStatus;
        return pexu::guarded(kIdleStatus, [&] { return replay_->read(address); });
    }
    PEXU_COLD void writeLoading(std::uint16_t address, std::uint8_t value) {
        if (Bus *bus = this->bus()) return bus->write(address, value);
        if (replay_) pexu::guarded([&] { replay_->write(address, value); });
    }

    // A load that fails on the way (out of memory) leaves no bus, and the
    // diagnosis says why without needing memory itself.
    PEXU_COLD bool reload() noexcept {
        try {
            return load();
        } catch (const std::exception &failure) {
            return lostLoad(failure.what());
        } catch (...) {
            return lostLoad("an unknown failure");
        }
    }

    // The core's check before a binding (and before describing one). A bus
    // stands on while its configuration is the same; a changed one is built
    // afresh. A replay goes through its session, as across an unloading: a
    // finished one starts over, and one whose session the user cleared
    // starts from the beginning.
    void rebind() {
        if (!loaded_) return;
        if (configuration() == loadedWith_ && !replay_) return;
        if (replay_ && currentReplaySession() != replaySessionLeft_) {
            drop();
            forgetSession(kReplaySessionVariable);
        }
        reload();
    }

    // Ends the bus and the replay, which leave their sessions behind.
    void drop() {
        bus_.reset();
        replay_.reset();
        loaded_ = false;
    }

    // Why the bus is refused, or what it holds, into text (cut to size - 1
    // bytes); 0 when the bus is usable, 1 otherwise. Only a refusal's list
    // of reasons needs memory.
    int diagnose(char *text, int size) {
        Bus *bus = this->bus();
        if (replay_) {
            copyOut(replay_->diagnosis(), text, size);
            return 0;
        }
        if (bus == nullptr && lostLoad_[0] != '\0') {
            copyOut(lostLoad_, text, size);
        } else if (bus == nullptr) {
            std::string reasons;
            for (const std::string &line : refusal_) reasons += line + "\n";
            copyOut(reasons, text, size);
        } else if (text != nullptr && size > 0) {
            const std::size_t devices = bus->deviceCount();
            std::snprintf(text, static_cast<std::size_t>(size),
                          "bus description accepted: %zu device%s on port 0x%X, from %s\n", devices,
                          devices == 1 ? "" : "s", static_cast<unsigned>(bus->port()), source_.c_str());
        }
        return bus != nullptr ? 0 : 1;
    }

    // The frame counts' line (or the replay's) into out (cut to size - 1
    // bytes); its whole length. Only a replay's needs memory.
    int summary(char *out, int size) const {
        if (replay_) {
            const std::string line = replay_->summary();
            copyOut(line, out, size);
            return static_cast<int>(line.size());
        }
        const BusCounters none;
        const BusCounters &c = bus_ ? bus_->counters() : none;
        const bool wanted = out != nullptr && size > 0;
        return std::snprintf(
            wanted ? out : nullptr, wanted ? static_cast<std::size_t>(size) : 0,
            "pexusim: %llu frames, %llu good, %llu check failures, %llu unseen errors, "
            "%llu port accesses",
            static_cast<unsigned long long>(c.frames), static_cast<unsigned long long>(c.goodFrames),
            static_cast<unsigned long long>(c.checkFailures), static_cast<unsigned long long>(c.unseenErrors),
            static_cast<unsigned long long>(c.portAccesses));
    }

private:
    static std::string variable(const char *name) {
        const char *value = std::getenv(name);
        return value != nullptr ? value : "";
    }

    // What a bus is built from, as one text.
    static std::string configuration() {
        return variable(PEXUSIM_CONFIG_VARIABLE) + '\n' + variable(PEXUSIM_REPLAY_VARIABLE) + '\n' +
               variable(PEXUSIM_TRACE_VARIABLE);
    }

    static std::string currentReplaySession() { return variable(kReplaySessionVariable); }

    bool load() {
        const bool loaded = build();
        loadedWith_ = configuration();
        replaySessionLeft_ = currentReplaySession();
        return loaded;
    }

    bool build() {
        loaded_ = true;
        lostLoad_[0] = '\0';
        bus_.reset();
        replay_.reset();
        refusal_.clear();
        const char *path = environmentPath(PEXUSIM_CONFIG_VARIABLE);
        source_ = path != nullptr ? path : kBuiltInSource;
        BusDescription description;
        if (!readDescription(path, description, refusal_)) return refuse("bus description refused");
        const char *recording = environmentPath(PEXUSIM_REPLAY_VARIABLE);
        if (recording != nullptr || !description.replay.empty())
            return startReplay(description.port, recording != nullptr ? recording : description.replay);
        std::unique_ptr<Bus> bus(new Bus(description));
        if (!openTrace(bus->trace())) return refuse("bus refused");
        bus_ = std::move(bus);
        forgetSession(kRefusalSaidVariable);
        return true;
    }

    bool lostLoad(const char *what) noexcept {
        bus_.reset();
        std::snprintf(lostLoad_, sizeof lostLoad_,
                      "pexusim: the bus could not be built (%s); the port reads idle and the core will not "
                      "bind the simulator\n",
                      what);
        std::fputs(lostLoad_, stderr);
        return false;
    }

    bool startReplay(int port, const std::string &recording) {
        std::unique_ptr<Replay> replay = openReplay(port, recording, refusal_);
        if (!replay) return refuse("recording refused");
        if (!openTrace(replay->trace())) return refuse("bus refused");
        replay_ = std::move(replay);
        forgetSession(kRefusalSaidVariable);
        return true;
    }

    // The trace PEXU_SIM_TRACE names, if any; false when it cannot be written.
    bool openTrace(LineTrace &trace) {
        const char *tracePath = environmentPath(PEXUSIM_TRACE_VARIABLE);
        if (tracePath == nullptr || trace.open(tracePath)) return true;
        refusal_.push_back(std::string("pexusim: cannot write the trace file ") + tracePath + ": " +
                           std::strerror(errno));
        return false;
    }

    // Every reason on standard error, and the last line saying what follows.
    // The core's binding report loads a refused simulator again to show the
    // same reasons: they are said once in the process, until a load is
    // accepted or the reasons change.
    bool refuse(const char *what) {
        refusal_.push_back(std::string("pexusim: ") + what +
                           "; the port reads idle and the core will not bind the simulator");
        if (!alreadySaid(refusal_))
            for (const std::string &e : refusal_) std::fprintf(stderr, "%s\n", e.c_str());
        return false;
    }

    bool loaded_ = false;
    char lostLoad_[256] = ""; // why the last load failed on the way
    std::unique_ptr<Bus> bus_;
    std::unique_ptr<Replay> replay_;
    std::string source_;
    std::vector<std::string> refusal_;
    std::string loadedWith_;        // configuration() at the last load
    std::string replaySessionLeft_; // the replay's session as the last load left it
};

Simulator simulator;

} // namespace
} // namespace pexusim

using pexusim::simulator;

extern "C" {

// The bus stands after the first access: the test that costs nothing is
// made first, the cold path behind it loads the bus (noexcept).
PEXU_PORT_EXPORT PEXU_LINE_ALIGNED short PEXU_PORTCALL Inp32(short address) {
    const auto port = static_cast<std::uint16_t>(address);
    if (pexusim::Bus *bus = simulator.standingBus()) return static_cast<short>(bus->read(port));
    return static_cast<short>(simulator.readWithoutBus(port));
}

PEXU_PORT_EXPORT PEXU_LINE_ALIGNED void PEXU_PORTCALL Out32(short address, short value) {
    const auto port = static_cast<std::uint16_t>(address);
    const auto byte = static_cast<std::uint8_t>(value);
    if (pexusim::Bus *bus = simulator.standingBus()) return bus->write(port, byte);
    simulator.writeWithoutBus(port, byte);
}

// The waiting reads of a bus cycle in one call: the bus counts the reads
// that cannot change what it shows instead of making them.
PEXU_PORT_EXPORT PEXU_LINE_ALIGNED void PEXU_PORTCALL pexuport_discard_reads(short address, int count) {
    const auto port = static_cast<std::uint16_t>(address);
    if (pexusim::Bus *bus = simulator.standingBus()) return bus->discardReads(port, count);
    simulator.discardWithoutBus(port, count);
}
// The type the core binds it as: a calling convention of its own would be
// refused here rather than break the stack of a 32-bit caller.
[[maybe_unused]] constexpr PortDiscardReadsFn kDiscardReadsAsBound = &pexuport_discard_reads;

// The core asks this before binding: a refused description keeps the
// simulator unbound rather than running a bus nobody described.
PEXU_PORT_EXPORT int PEXU_PORTCALL IsInpOutDriverOpen(void) {
    pexu::guarded([] { simulator.rebind(); });
    return simulator.usable() ? 1 : 0;
}

// An explicit reload starts the trace and the replay afresh too: they save
// their sessions when dropped, so they are dropped before the sessions are
// forgotten.
PEXUSIM_API int pexusim_reload(void) {
    pexu::guarded([] { simulator.drop(); });
    pexusim::LineTrace::forgetSession();
    pexusim::forgetReplaySession();
    return simulator.reload() ? 1 : 0;
}

// The core's binding report shows this under the simulator's line.
PEXU_PORT_EXPORT int pexuport_diagnose(char *text, int size) {
    const int problem = pexu::guarded(-1, [&] { return simulator.diagnose(text, size); });
    if (problem >= 0) return problem;
    pexusim::copyOut("pexusim: no diagnosis (out of memory)\n", text, size);
    return 1;
}

PEXUSIM_API int pexusim_check_config(const char *path, char *report, int size) {
    const int count = pexu::guarded(-1, [&] {
        pexusim::BusDescription description;
        std::vector<std::string> errors;
        pexusim::readDescription(path, description, errors);
        std::string text;
        for (const std::string &e : errors) text += e + "\n";
        pexusim::copyOut(text, report, size);
        return static_cast<int>(errors.size());
    });
    if (count >= 0) return count;
    pexusim::copyOut("pexusim: the description could not be checked (out of memory)\n", report, size);
    return 1;
}

PEXUSIM_API const char *pexusim_default_config(void) { return pexusim::builtInBusDescription(); }

// A bus's line needs no memory; a replay's does.
PEXUSIM_API int pexusim_summary(char *out, int size) {
    simulator.bus();
    const int length = pexu::guarded(-1, [&] { return simulator.summary(out, size); });
    if (length >= 0) return length;
    pexusim::copyOut("", out, size);
    return 0;
}

PEXUSIM_API long long pexusim_counter(int which) {
    const pexusim::Bus *bus = simulator.bus();
    if (bus == nullptr) return which >= PEXUSIM_PORT_ACCESSES && which <= PEXUSIM_UNSEEN_ERRORS ? 0 : -1;
    const pexusim::BusCounters &c = bus->counters();
    std::uint64_t count;
    switch (which) {
    case PEXUSIM_PORT_ACCESSES: count = c.portAccesses; break;
    case PEXUSIM_FRAMES: count = c.frames; break;
    case PEXUSIM_GOOD_FRAMES: count = c.goodFrames; break;
    case PEXUSIM_CHECK_FAILURES: count = c.checkFailures; break;
    case PEXUSIM_CORRUPTED_FRAMES: count = c.corruptedFrames; break;
    case PEXUSIM_UNSEEN_ERRORS: count = c.unseenErrors; break;
    default: return -1;
    }
    return static_cast<long long>(count);
}

PEXUSIM_API int pexusim_port(void) {
    const pexusim::Bus *bus = simulator.bus();
    if (const pexusim::Replay *replay = simulator.replay()) return replay->port();
    return bus ? bus->port() : -1;
}

PEXUSIM_API int pexusim_replay_state(long long *access, long long *frame) {
    simulator.bus();
    const pexusim::Replay *replay = simulator.replay();
    if (access != nullptr) *access = replay ? static_cast<long long>(replay->divergenceAccess()) : 0;
    if (frame != nullptr) *frame = replay ? static_cast<long long>(replay->divergenceFrame()) : 0;
    if (replay == nullptr) return PEXUSIM_REPLAY_OFF;
    switch (replay->state()) {
    case pexusim::ReplayState::Matching: return PEXUSIM_REPLAY_MATCHING;
    case pexusim::ReplayState::MatchedToTheEnd: return PEXUSIM_REPLAY_MATCHED;
    case pexusim::ReplayState::Diverged: break;
    }
    return PEXUSIM_REPLAY_DIVERGED;
}

PEXUSIM_API int pexusim_config_register(int cs, int device, int address) {
    const pexusim::Bus *bus = simulator.bus();
    const pexusim::Device *d = bus ? bus->device(cs, device) : nullptr;
    if (d == nullptr || address < 0 || address >= pexusim::kConfigRegisters) return -1;
    return d->configRegister(address);
}

PEXUSIM_API int pexusim_last_reply(int cs, int device) {
    const pexusim::Bus *bus = simulator.bus();
    const pexusim::Device *d = bus ? bus->device(cs, device) : nullptr;
    return d ? d->lastReply() : -1;
}

} // extern "C"
