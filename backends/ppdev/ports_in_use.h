// The ports this process reaches, found by the address the caller uses and
// kept from the first access until the library is unloaded.
#ifndef PEXUPORT_PORTS_IN_USE_H
#define PEXUPORT_PORTS_IN_USE_H

#include "port_access.h"

#include <string>

namespace pexuport {

// Environment variable naming the device node to use (for a port the
// kernel lists without an I/O address, or to pick one by hand).
constexpr const char *kDeviceVariable = "PEXU_PARPORT_DEVICE";

struct PortInUse {
    unsigned short base = 0;
    Connection connection; // empty when the port could not be reached
    Outcome outcome;       // why not, when it could not
};

// The port whose data register is at base, reached on first use. A base
// that cannot be reached is remembered as such, so a missing port costs one
// look-up rather than one per register access (when many bases are asked
// for, the failed ones give way to new ones). Null only when every entry of
// the table holds a claimed port.
const PortInUse *portForBase(unsigned short base);

// The port in use through this device node, or null.
const PortInUse *portInUseThrough(const std::string &device);

// Whether any parallel port can be reached at all: one in use already, the
// named device (when it opens and, where the kernel lists its ports, is one
// of them), or any listed port whose node opens (or, without ppdev, which
// direct I/O may reach).
bool anyPortReachable();

// Release every claimed port and forget every remembered base.
void releaseAllPorts();

// The device named by kDeviceVariable, or empty.
std::string namedDevice();

} // namespace pexuport

#endif // PEXUPORT_PORTS_IN_USE_H
