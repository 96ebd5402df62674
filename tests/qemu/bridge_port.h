// The register side of a ppdev port, played over a port-access library:
// the ppdev requests a program (here QEMU's parallel chardev) makes on a
// /dev/parportN file, answered as the kernel's parport_pc would answer them
// for a port whose data register is at base and status register at
// base + 1, with Inp32/Out32 doing the register accesses.
#ifndef PEXU_TEST_BRIDGE_PORT_H
#define PEXU_TEST_BRIDGE_PORT_H

#include "port_abi.h"

#include <cstddef>

namespace pexu_qemu {

// What went through the port, for the bridge's closing line.
struct Traffic {
    long long dataWrites = 0;
    long long statusReads = 0;
    long long otherRequests = 0;   // claim, modes, control register, ...
    long long refusedRequests = 0; // requests this port does not know
};

class BridgePort {
public:
    BridgePort(unsigned short base, PortReadFn read, PortWriteFn write);

    // One ppdev request. argument holds the request's input (for requests
    // that write) and receives its output (for requests that read); size is
    // its size in bytes as the request encodes it. 0, or a negative errno.
    int request(unsigned int command, void *argument, std::size_t size);

    const Traffic &traffic() const { return traffic_; }

private:
    int registerRequest(unsigned number, void *argument, std::size_t size);
    int counted(int result); // counts a request that is neither data nor status
    int refuse();
    int writeByte(const void *argument, std::size_t size, unsigned char &into);
    int readByte(unsigned char value, void *argument, std::size_t size);
    int readInt(int value, void *argument, std::size_t size);
    int writeInt(const void *argument, std::size_t size, int &into);

    unsigned short base_;
    PortReadFn read_;
    PortWriteFn write_;
    unsigned char data_ = 0;
    unsigned char control_ = 0x0C; // strobe, autofeed, select-in released; init high
    int mode_ = 0;
    int reverse_ = 0; // data lines turned around (PPDATADIR != 0)
    bool claimed_ = false;
    Traffic traffic_;
};

} // namespace pexu_qemu

#endif // PEXU_TEST_BRIDGE_PORT_H
