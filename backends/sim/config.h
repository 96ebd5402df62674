// The bus description: which devices sit on which chip-select line, what
// each endpoint does, and the faults each device shows; read from a small
// key=value text (format in docs/simulated-bus.md).
#ifndef PEXUSIM_CONFIG_H
#define PEXUSIM_CONFIG_H

#include "wire.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pexusim {

constexpr int kEndpoints = kEndpointsPerDevice;
constexpr int kConfigRegisters = 256;
constexpr int kFirstFreeEndpoint = 2;
constexpr int kLastFreeEndpoint = 14;

enum class EndpointRole {
    Register, // the host writes it; a read returns the last value written
    Constant,
    Counter,
    Sine,
    Square,
    Loopback, // reads the last value written to another endpoint
};

struct EndpointDescription {
    EndpointRole role = EndpointRole::Register;
    int initial = 0;    // register: value before the first write
    int value = 0;      // constant
    int start = 0;      // counter: first value
    int step = 1;       // counter: added after each frame, modulo 65536
    int offset = 32768; // sine: centre
    int amplitude = 0;  // sine: peak deviation from the centre
    int period = 64;    // sine, square: frames per period
    int low = 0;        // square: first half of each period
    int high = 65535;   // square: second half
    int source = 2;     // loopback: endpoint whose last written value is read
};

enum class Fault {
    None,
    Absent,           // never drives the lines
    NeverReady,       // the status endpoint never reads ready
    NeverAcknowledge, // reads ready, ignores every command
};

struct DeviceDescription {
    int line = 1;    // chip-select line 1..3
    int address = 0; // 0..15
    std::array<EndpointDescription, kEndpoints> endpoints{};
    std::array<std::uint8_t, kConfigRegisters> configRegisters{};
    Fault fault = Fault::None;
    int latency = 0;         // status reads before a new nibble shows
    double bitErrorRate = 0; // per reply line and status read
    std::uint64_t seed = 1;  // of the bit-error generator
};

struct BusDescription {
    int port = 0x378;
    std::vector<DeviceDescription> devices;
    // A recording to replay instead of devices; relative to the
    // description's folder.
    std::string replay;
};

// Parse a description; every error is appended to errors as
// "source:line: reason". True when there was none.
bool parseBusDescription(const std::string &text, const std::string &source, BusDescription &bus,
                         std::vector<std::string> &errors);

// Far more than a description of all 48 devices with every register set.
constexpr std::size_t kMaxDescriptionBytes = 1u << 20;

// Read and parse a file; an unreadable file, one that is not a regular file
// or one larger than kMaxDescriptionBytes is one error.
bool loadBusDescription(const char *path, BusDescription &bus, std::vector<std::string> &errors);

// The bus used when no description file is named.
const char *builtInBusDescription();
constexpr const char *kBuiltInSource = "<built-in bus>";

} // namespace pexusim

#endif /* PEXUSIM_CONFIG_H */
