// Reaching one parallel port: through its ppdev device (claimed exclusively
// where the kernel allows, shared otherwise) or, where ppdev is not loaded
// and the process may, through direct port I/O. Register values travel raw:
// the status byte is the PC register as it is, BUSY included.
#ifndef PEXUPORT_PORT_ACCESS_H
#define PEXUPORT_PORT_ACCESS_H

#include "kernel.h"
#include "port_listing.h"

#include <string>

namespace pexuport {

// Why a port cannot be reached. Each has its own reason and fix in the
// diagnosis.
enum class Problem {
    None,
    NoPortDriver,       // no port listing: the kernel's parport driver is not loaded
    NoPortListed,       // the listing is there but holds no port
    NoPortAtAddress,    // no listed port has the address asked for
    PpdevNotLoaded,     // ports are listed but ppdev is not loaded
    NoDeviceNode,       // /dev/parportN does not exist
    NoDriverBehindNode, // the node exists but nothing answers it
    PermissionDenied,   // the node may not be opened by this user
    PortBusy,           // another driver or program holds the port
    OpenFailed,         // opening failed for another reason
    ClaimFailed,        // claiming failed for another reason
    DeviceServesOther,  // PEXU_PARPORT_DEVICE already serves another address
};

enum class Access { None, PpdevExclusive, PpdevShared, Direct };

struct Outcome {
    Problem problem = Problem::None;
    int error = 0;      // errno behind the problem, where there is one
    std::string device; // device node concerned
    std::string holder; // who holds a busy port, where known
};

// A reached port: its data register at base, its status register at base + 1.
struct Connection {
    Access access = Access::None;
    int fd = -1;
    unsigned short base = 0;
    std::string device; // node opened, empty for direct I/O
};

// Open and claim a ppdev device node. port, where known, tells who holds it.
Outcome connectDevice(const Kernel &kernel, const std::string &device, const ListedPort *port,
                      Connection &connection);

// Reach the listed port whose base address is base: ppdev if loaded, direct
// I/O otherwise where allowed.
Outcome connectPort(const Kernel &kernel, const PortListing &listing, unsigned long base,
                    Connection &connection);

// Whether the device node opens, without claiming the port.
Outcome tryOpen(const Kernel &kernel, const std::string &device);

// Whether the I/O port device opens (root only); error says why not.
bool directIoAllowed(const Kernel &kernel, int &error);

// Release the claim and close; the connection is empty afterwards.
void disconnect(const Kernel &kernel, Connection &connection);

bool writeData(const Kernel &kernel, const Connection &connection, unsigned char value);
bool readStatus(const Kernel &kernel, const Connection &connection, unsigned char &status);

} // namespace pexuport

#endif // PEXUPORT_PORT_ACCESS_H
