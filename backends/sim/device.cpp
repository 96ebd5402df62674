#include "device.h"

#include "wire.h"

#include <cmath>

namespace pexusim {
namespace {

constexpr std::uint16_t kReadyStatus = kReadyWord;
// What a device that never gets ready shows on its status endpoint: not the
// ready reading, and an acknowledgement of no address the host sends.
constexpr std::uint16_t kBusyStatus = 0x0000;
constexpr unsigned kStatusLines[] = {kStatusReplyBit0, kStatusReplyBit1Inverted, kStatusReplyBit2,
                                     kStatusReplyBit3};
constexpr double kTwoPi = 6.283185307179586;
// Longer sine periods are computed at each frame.
constexpr int kLongestSineTable = 1024;

std::uint16_t sineAt(const EndpointDescription &s, std::uint32_t step) {
    const double phase = kTwoPi * static_cast<double>(step) / s.period;
    return static_cast<std::uint16_t>(std::lround(s.offset + s.amplitude * std::sin(phase)));
}

} // namespace

Device::Device(const DeviceDescription &description)
    : latency_(description.latency), noiseThreshold_(SeededRandom::thresholdFor(description.bitErrorRate)),
      description_(description), configRegisters_(description.configRegisters),
      handshakeStatus_(description.fault == Fault::NeverReady ? kBusyStatus : kReadyStatus),
      noise_(description.seed) {
    settlesAtEdge_ = latency_ == 0 && !noisy();
    for (int e = 0; e < kEndpoints; ++e) {
        Endpoint &endpoint = endpoints_[static_cast<std::size_t>(e)];
        endpoint.description = description.endpoints[static_cast<std::size_t>(e)];
        endpoint.stored = static_cast<std::uint16_t>(endpoint.description.initial);
        const EndpointDescription &d = endpoint.description;
        if (d.role != EndpointRole::Sine || d.period > kLongestSineTable) continue;
        endpoint.sine.resize(static_cast<std::size_t>(d.period));
        for (std::uint32_t step = 0; step < endpoint.sine.size(); ++step)
            endpoint.sine[step] = sineAt(d, step);
    }
}

std::uint16_t Device::readEndpoint(int endpoint) {
    if (endpoint == kStatusEndpoint) return handshakeStatus_;
    Endpoint &e = endpoints_[static_cast<std::size_t>(endpoint)];
    if (endpoint == kCommandEndpoint) return e.lastWritten;
    return sampleSource(e);
}

std::uint16_t Device::sampleSource(Endpoint &endpoint) {
    const EndpointDescription &s = endpoint.description;
    const std::uint32_t n = endpoint.samples++;
    switch (s.role) {
    case EndpointRole::Register: return endpoint.stored;
    case EndpointRole::Constant: return static_cast<std::uint16_t>(s.value);
    case EndpointRole::Counter:
        return static_cast<std::uint16_t>(static_cast<std::uint32_t>(s.start) +
                                          n * static_cast<std::uint32_t>(s.step));
    case EndpointRole::Sine: {
        const std::uint32_t step = n % static_cast<std::uint32_t>(s.period);
        return endpoint.sine.empty() ? sineAt(s, step) : endpoint.sine[step];
    }
    case EndpointRole::Square:
        return static_cast<std::uint16_t>(
            n % static_cast<std::uint32_t>(s.period) < static_cast<std::uint32_t>(s.period / 2) ? s.low
                                                                                                : s.high);
    case EndpointRole::Loopback: return endpoints_[static_cast<std::size_t>(s.source)].lastWritten;
    }
    return 0;
}

void Device::writeEndpoint(int endpoint, std::uint16_t value) {
    Endpoint &e = endpoints_[static_cast<std::size_t>(endpoint)];
    e.lastWritten = value;
    if (endpoint == kCommandEndpoint) {
        if (value == kReadyStatus) {
            // The host opens a handshake; a device that never gets ready
            // stays busy.
            if (description_.fault != Fault::NeverReady) handshakeStatus_ = kReadyStatus;
        } else {
            runCommand(value);
        }
        return;
    }
    if (endpoint == kStatusEndpoint) return; // polls write 0xFFFF; nothing to keep
    if (e.description.role == EndpointRole::Register) e.stored = value;
}

// A command word carries the register's address in its high byte and the
// new value in its low byte; the reply byte is the register's previous
// value, so writing a register twice reads back what the first write left.
void Device::runCommand(std::uint16_t command) {
    if (description_.fault == Fault::NeverReady || description_.fault == Fault::NeverAcknowledge) return;
    const int address = command >> 8;
    const std::uint8_t previous = configRegisters_[static_cast<std::size_t>(address)];
    configRegisters_[static_cast<std::size_t>(address)] = static_cast<std::uint8_t>(command & 0xFF);
    handshakeStatus_ = static_cast<std::uint16_t>((address << 8) | previous);
}

std::uint8_t Device::addNoise(std::uint8_t status) {
    unsigned noisy = status;
    for (unsigned line : kStatusLines)
        if (noise_.chance(noiseThreshold_)) noisy ^= line;
    return static_cast<std::uint8_t>(noisy);
}

} // namespace pexusim
