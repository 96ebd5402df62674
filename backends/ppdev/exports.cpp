// The library's exported face: the three port functions and the diagnosis.
// Nothing here may throw across the C boundary or crash on a missing port:
// an unreachable port reads as a port with nothing attached and ignores
// writes.
#include "pexuport.h"

#include "diagnosis.h"
#include "ports_in_use.h"

#include <algorithm>
#include <cstring>

using namespace pexuport;

namespace {

// The status register of a port with nothing attached: the pulled-up
// lines ERROR, SELECT, PAPER END and ACK read 1, BUSY reads 0 through the
// port's inverter. Bits 0-2 carry no line.
constexpr unsigned char kIdleStatus = 0x78;

constexpr unsigned short kStatusOffset = 1;

unsigned short unsignedAddress(short address) { return static_cast<unsigned short>(address); }

const PortInUse *reachedPort(unsigned short base) {
    const PortInUse *port = portForBase(base);
    return (port != nullptr && port->connection.access != Access::None) ? port : nullptr;
}

} // namespace

extern "C" PEXU_PORT_EXPORT short PEXU_PORTCALL Inp32(short address) {
    try {
        const unsigned short base = static_cast<unsigned short>(unsignedAddress(address) - kStatusOffset);
        unsigned char status = kIdleStatus;
        if (const PortInUse *port = reachedPort(base)) {
            if (!readStatus(activeKernel(), port->connection, status)) status = kIdleStatus;
        }
        return static_cast<short>(status); // raw, BUSY as the register has it
    } catch (...) {
        return static_cast<short>(kIdleStatus);
    }
}

extern "C" PEXU_PORT_EXPORT void PEXU_PORTCALL Out32(short address, short value) {
    try {
        if (const PortInUse *port = reachedPort(unsignedAddress(address)))
            writeData(activeKernel(), port->connection, static_cast<unsigned char>(value & 0xFF));
    } catch (...) {
    }
}

extern "C" PEXU_PORT_EXPORT int PEXU_PORTCALL IsInpOutDriverOpen(void) {
    try {
        return anyPortReachable() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" PEXU_PORT_EXPORT int pexuport_diagnose(char *text, int size) {
    try {
        const Diagnosis diagnosis = diagnose(activeKernel());
        if (text != nullptr && size > 0) {
            const std::size_t length = std::min(diagnosis.text.size(), static_cast<std::size_t>(size) - 1);
            std::memcpy(text, diagnosis.text.data(), length);
            text[length] = '\0';
        }
        return diagnosis.reachable ? 0 : 1;
    } catch (...) {
        if (text != nullptr && size > 0) text[0] = '\0';
        return 1;
    }
}

// The core releases the library with dlclose; the claimed ports go with it
// (and at process exit).
__attribute__((destructor)) static void releasePortsOnUnload() { releaseAllPorts(); }
