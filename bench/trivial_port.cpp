// The cheapest port-access library there is, for the core benchmark: status
// reads return a fixed level and data writes land in a variable. Bound like
// any port library (PEXU_PORT_LIBRARY), so the benchmark pays the same calls
// across a shared-library boundary that a real port library costs.
#include "port_abi.h"

namespace {

volatile unsigned lastWritten = 0;
// Status lines for nibble 6: bit 0 clear, bit 1 set (BUSY low), bit 2 set.
constexpr short kStatusForNibble6 = 0x20;

} // namespace

extern "C" {

PEXU_PORT_EXPORT short PEXU_PORTCALL Inp32(short) { return kStatusForNibble6; }

PEXU_PORT_EXPORT void PEXU_PORTCALL Out32(short, short value) {
    lastWritten = static_cast<unsigned short>(value);
}
}
