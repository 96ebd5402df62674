// What the kernel publishes about its parallel ports: each port's number
// (the N of /dev/parportN), its base I/O address and the drivers registered
// on it, and whether ppdev is loaded.
#ifndef PEXUPORT_PORT_LISTING_H
#define PEXUPORT_PORT_LISTING_H

#include "kernel.h"

#include <string>
#include <vector>

namespace pexuport {

struct ListedPort {
    std::string name;                 // "parport0"
    int number = 0;                   // N of /dev/parportN
    unsigned long base = 0;           // I/O address of the data register
    std::vector<std::string> drivers; // devices registered on the port
    std::string holder;               // the one holding it now, or empty
};

struct PortListing {
    bool listingPresent = false;   // the kernel's parport driver is loaded
    std::vector<ListedPort> ports; // by number
};

PortListing listPorts(const Kernel &kernel);

// The port listed with this base address, or null.
const ListedPort *portWithBase(const PortListing &listing, unsigned long base);

// The port whose device node has this path's file name, or null.
const ListedPort *portForDevice(const PortListing &listing, const std::string &devicePath);

bool ppdevLoaded(const Kernel &kernel);

// "/dev/parportN" for a port number.
std::string devicePath(const Kernel &kernel, int number);

// Who holds the port right now, read afresh ("" when nobody does).
std::string currentHolder(const Kernel &kernel, const ListedPort &port);

} // namespace pexuport

#endif // PEXUPORT_PORT_LISTING_H
