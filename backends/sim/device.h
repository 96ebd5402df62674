// One simulated device: follows the frame clock by clock, answers with the
// value of the addressed endpoint, commits a written value when the host's
// check nibble matches its own, and runs the configuration handshake.
#ifndef PEXUSIM_DEVICE_H
#define PEXUSIM_DEVICE_H

#include "config.h"
#include "random.h"
#include "wire.h"

#include <array>
#include <cstdint>
#include <vector>

namespace pexusim {

class Device {
public:
    explicit Device(const DeviceDescription &description);

    int address() const { return description_.address; }
    int line() const { return description_.line; }
    // An absent device never drives the lines; it keeps its registers for
    // inspection only.
    bool absent() const { return description_.fault == Fault::Absent; }

    // The chip was deselected: forget the frame in progress.
    void reset() {
        endpoint_ = 0;
        check_ = 0;
        received_ = 0;
        meantNibble_ = kIdleNibble;
        presentedStatus_ = kIdleStatus;
        previousStatus_ = kIdleStatus;
    }

    // One falling edge of the clock while this device is the addressed one;
    // position counts the frame's edges from kDeviceEdge. Inline: the bus
    // runs it on most edges.
    void fallingEdge(int position, int nibble) {
        switch (position) {
        case kDeviceEdge: check_ = nibble; return;
        case kEndpointEdge:
            endpoint_ = nibble;
            check_ ^= nibble;
            received_ = 0;
            reply_ = readEndpoint(endpoint_);
            lastReply_ = reply_;
            return;
        case kFirstValueEdge:
        case kFirstValueEdge + 1:
        case kFirstValueEdge + 2:
        case kLastValueEdge: {
            static_assert(kLastValueEdge - kFirstValueEdge == 3, "four value nibbles, in order");
            const int reply = reply_ >> 12; // r3 first: the reply is shifted out
            reply_ = static_cast<std::uint16_t>(reply_ << 4);
            received_ = static_cast<std::uint16_t>((received_ << 4) | nibble);
            check_ ^= nibble ^ reply;
            present(reply);
            return;
        }
        case kCheckEdge:
            if (nibble == check_) writeEndpoint(endpoint_, received_);
            present(check_);
            return;
        default: return; // the frame has no further edges; a device waits for the deselect
        }
    }

    // The status lines readsSinceEdge status reads after the last falling
    // edge, before noise (the latency fault shows the previous nibble
    // first); idle while the device does not drive them.
    std::uint8_t linesStatus(int readsSinceEdge) const {
        return readsSinceEdge < latency_ ? previousStatus_ : presentedStatus_;
    }

    // Reads after the last falling edge before the lines show the nibble
    // presented: the latency fault's count.
    int latency() const { return latency_; }
    // No latency and no noise: right after an edge the lines show the
    // nibble presented, as presentedStatus() and meantNibble() give it.
    bool settlesAtEdge() const { return settlesAtEdge_; }
    std::uint8_t presentedStatus() const { return presentedStatus_; }
    // The nibble presented, the idle one for none.
    std::uint8_t meantNibble() const { return meantNibble_; }

    // Apply the bit-error fault to one status read.
    std::uint8_t addNoise(std::uint8_t status);
    bool noisy() const { return noiseThreshold_ != 0; }

    int configRegister(int address) const { return configRegisters_[static_cast<std::size_t>(address)]; }
    int lastReply() const { return lastReply_; }

private:
    struct Endpoint {
        EndpointDescription description;
        std::uint16_t stored = 0;      // register value
        std::uint16_t lastWritten = 0; // last committed write, for loopbacks
        std::uint32_t samples = 0;     // frames that read it so far
        // A sine's values over one period, when the period is short enough
        // to keep them: the same values as computed at each frame.
        std::vector<std::uint16_t> sine;
    };

    std::uint16_t readEndpoint(int endpoint);
    void writeEndpoint(int endpoint, std::uint16_t value);
    std::uint16_t sampleSource(Endpoint &endpoint);
    void runCommand(std::uint16_t command);
    // The lines' image is kept beside the nibble: a status read takes it
    // as it stands.
    void present(int nibble) {
        meantNibble_ = static_cast<std::uint8_t>(nibble);
        previousStatus_ = presentedStatus_;
        presentedStatus_ = kStatusOfNibble[static_cast<std::size_t>(nibble)];
    }

    // The frame in progress, and what every edge and read asks of the
    // device, first: one cache line.
    int endpoint_ = 0;
    int check_ = 0;
    std::uint16_t reply_ = 0;
    std::uint16_t received_ = 0;
    std::uint8_t presentedStatus_ = kIdleStatus;
    std::uint8_t previousStatus_ = kIdleStatus;
    std::uint8_t meantNibble_ = kIdleNibble;
    bool settlesAtEdge_;
    int latency_;
    std::uint64_t noiseThreshold_;
    int lastReply_ = -1;

    DeviceDescription description_;
    std::array<Endpoint, kEndpoints> endpoints_{};
    std::array<std::uint8_t, kConfigRegisters> configRegisters_{};
    std::uint16_t handshakeStatus_;
    SeededRandom noise_;
};

} // namespace pexusim

#endif /* PEXUSIM_DEVICE_H */
