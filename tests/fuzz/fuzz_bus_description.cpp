// libFuzzer target for the simulator's bus description parser and the bus it
// builds. Any text is either accepted with no error line or refused with
// every error as "source:line: reason" naming a line of the text; an
// accepted bus runs under the real bus core, and each of its devices that
// is present and noiseless answers frames at their first attempt.
#include "pexu.h"

#include "module_state.h"

#include "bus.h"
#include "config.h"
#include "loader.h"
#include "loader_stubs.h"
#include "random.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char *kSource = "fuzz.conf";
// A device this slow needs as many waiting reads per cycle; beyond it the
// run would time the bus, not test it.
constexpr int kLongestLatencyTried = 1000;

pexusim::Bus *current = nullptr;

short PEXU_PORTCALL busInp32(short address) {
    return static_cast<short>(current->read(static_cast<std::uint16_t>(address)));
}
void PEXU_PORTCALL busOut32(short address, short value) {
    current->write(static_cast<std::uint16_t>(address), static_cast<std::uint8_t>(value));
}

int handle = 0;
void *openBus(const char *) { return &handle; }
void *symbolOfBus(void *, const char *name) {
    const std::string n = name;
    if (n == PEXU_PORT_READ_SYMBOL) return reinterpret_cast<void *>(&busInp32);
    if (n == PEXU_PORT_WRITE_SYMBOL) return reinterpret_cast<void *>(&busOut32);
    return nullptr;
}
void closeBus(void *) {}
constexpr pexu::Loader kBusLoader = {pexu_test::oneCandidate, openBus,     pexu_test::noText,
                                     pexu_test::noPath,       symbolOfBus, closeBus};

// Lines as the parser numbers them: one per piece between line feeds.
std::size_t linesOf(const std::string &text) {
    std::size_t lines = 0;
    for (std::size_t start = 0; start < text.size(); ++lines) {
        const std::size_t end = text.find('\n', start);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// "fuzz.conf:<line>: <reason>" with the line one of the text's.
bool wellFormed(const std::string &error, std::size_t lines) {
    const std::string prefix = std::string(kSource) + ":";
    if (error.compare(0, prefix.size(), prefix) != 0) return false;
    std::size_t at = prefix.size();
    std::size_t line = 0;
    const std::size_t digitsAt = at;
    while (at < error.size() && error[at] >= '0' && error[at] <= '9' && at - digitsAt < 12)
        line = line * 10 + static_cast<std::size_t>(error[at++] - '0');
    if (at == digitsAt || line < 1 || line > lines) return false;
    return error.compare(at, 2, ": ") == 0 && error.size() > at + 2;
}

bool answersFrames(pexusim::Bus &bus, int port, const pexusim::DeviceDescription &device) {
    const std::uint64_t failuresBefore = bus.counters().checkFailures;
    // The echo endpoint of a fresh device reads 0, then the value written.
    const int first = PEXU_Transaction(port, device.line, device.address, pexusim::kEchoEndpoint, 0x1234,
                                       device.latency, 0);
    const int second =
        PEXU_Transaction(port, device.line, device.address, pexusim::kEchoEndpoint, 0, device.latency, 0);
    return first == 0 && second == 0x1234 && bus.counters().checkFailures == failuresBefore;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    pexusim::BusDescription description;
    std::vector<std::string> errors;
    const bool accepted = pexusim::parseBusDescription(text, kSource, description, errors);
    if (accepted != errors.empty()) __builtin_trap();
    const std::size_t lines = linesOf(text);
    for (const std::string &error : errors)
        if (!wellFormed(error, lines)) __builtin_trap();
    if (!accepted) return 0;

    pexusim::Bus bus(description);
    current = &bus;
    pexu::replaceLoader(&kBusLoader);
    if (PEXU_Init(description.port) != 1) __builtin_trap();
    for (const pexusim::DeviceDescription &device : description.devices) {
        const bool noiseless = pexusim::SeededRandom::thresholdFor(device.bitErrorRate) == 0;
        if (device.fault == pexusim::Fault::Absent || !noiseless || device.latency > kLongestLatencyTried)
            continue;
        if (!answersFrames(bus, description.port, device)) __builtin_trap();
    }
    PEXU_Close();
    pexu::replaceLoader(nullptr);
    current = nullptr;
    return 0;
}
