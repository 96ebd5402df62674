// One simulated device: follows the frame clock by clock, answers with the
// value of the addressed endpoint, commits a written value when the host's
// check nibble matches its own, and runs the configuration handshake.
#ifndef PEXUSIM_DEVICE_H
#define PEXUSIM_DEVICE_H

#include "config.h"
#include "random.h"

#include <array>
#include <cstdint>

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
    void reset();

    // One falling edge of the clock while this device is the addressed one;
    // position counts the frame's edges from kDeviceEdge. Inline: the bus
    // runs it on most edges.
    void fallingEdge(int position, int nibble) {
        if (position == kDeviceEdge) {
            check_ = nibble;
            return;
        }
        if (position == kEndpointEdge) {
            endpoint_ = nibble;
            check_ ^= nibble;
            received_ = 0;
            reply_ = readEndpoint(endpoint_);
            lastReply_ = reply_;
            return;
        }
        if (position >= kFirstValueEdge && position <= kLastValueEdge) {
            const int reply = nibbleOfWord(reply_, kLastValueEdge - position); // r3 first
            received_ = static_cast<std::uint16_t>((received_ << 4) | nibble);
            check_ ^= nibble ^ reply;
            present(reply);
            return;
        }
        if (position == kCheckEdge) {
            if (nibble == check_) writeEndpoint(endpoint_, received_);
            present(check_);
        }
        // The frame has no further edges; a device waits for the deselect.
    }

    // The nibble on the reply lines readsSinceEdge status reads after the
    // last falling edge (the latency fault shows the previous one first),
    // or -1 when the device does not drive them.
    int linesNibble(int readsSinceEdge) const {
        return readsSinceEdge < description_.latency ? previous_ : presented_;
    }

    // True when every later read before the next edge shows what a read
    // readsSinceEdge reads after it shows: the latency is over and no noise
    // acts.
    bool settledAfter(int readsSinceEdge) const { return readsSinceEdge >= description_.latency && !noisy(); }

    // The nibble the device means to present now, or -1 for none.
    int intendedNibble() const { return presented_; }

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
    };

    std::uint16_t readEndpoint(int endpoint);
    void writeEndpoint(int endpoint, std::uint16_t value);
    std::uint16_t sampleSource(Endpoint &endpoint);
    void runCommand(std::uint16_t command);
    void present(int nibble) {
        previous_ = presented_;
        presented_ = nibble;
    }

    DeviceDescription description_;
    std::array<Endpoint, kEndpoints> endpoints_{};
    std::array<std::uint8_t, kConfigRegisters> configRegisters_{};
    std::uint16_t handshakeStatus_;
    SeededRandom noise_;
    std::uint64_t noiseThreshold_;
    int lastReply_ = -1;

    // The frame in progress.
    int endpoint_ = 0;
    int check_ = 0;
    std::uint16_t reply_ = 0;
    std::uint16_t received_ = 0;
    int presented_ = -1;
    int previous_ = -1;
};

} // namespace pexusim

#endif /* PEXUSIM_DEVICE_H */
