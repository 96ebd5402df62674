#include "ports_in_use.h"

#include <cstdlib>
#include <vector>

namespace pexuport {
namespace {

// A PC has at most a handful of ports; the rest of the table holds bases a
// caller asked for that have no port.
constexpr int kRememberedBases = 16;

// Allocated on first use and freed on release: a plain pointer has no
// destructor of its own to race with the unload hook.
std::vector<PortInUse> *remembered = nullptr;

std::vector<PortInUse> &table() {
    if (remembered == nullptr) remembered = new std::vector<PortInUse>();
    return *remembered;
}

PortInUse reach(unsigned short base) {
    const Kernel &kernel = activeKernel();
    PortInUse entry;
    entry.base = base;
    const PortListing listing = listPorts(kernel);
    const std::string named = namedDevice();
    if (named.empty()) {
        entry.outcome = connectPort(kernel, listing, base, entry.connection);
        return entry;
    }
    // A named device serves the first base it is used with, and only that.
    for (const PortInUse &other : table()) {
        if (other.connection.device == named) {
            entry.outcome.problem = Problem::DeviceServesOther;
            entry.outcome.device = named;
            return entry;
        }
    }
    entry.outcome = connectDevice(kernel, named, portForDevice(listing, named), entry.connection);
    if (entry.outcome.problem == Problem::None) entry.connection.base = base;
    return entry;
}

// The path with symbolic links resolved (a udev alias of /dev/parportN),
// or the path itself where it does not resolve.
std::string resolvedPath(const std::string &path) {
    char *resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;
    const std::string result = resolved;
    std::free(resolved);
    return result;
}

} // namespace

std::string namedDevice() {
    const char *named = std::getenv(kDeviceVariable);
    return named != nullptr ? named : "";
}

const PortInUse *portForBase(unsigned short base) {
    std::vector<PortInUse> &ports = table();
    for (const PortInUse &port : ports)
        if (port.base == base) return &port;
    if (ports.size() < kRememberedBases) {
        ports.reserve(kRememberedBases); // entries handed out stay where they are
        ports.push_back(reach(base));
        return &ports.back();
    }
    // Full: a base that failed makes room; a claimed port is never dropped.
    for (PortInUse &port : ports) {
        if (port.connection.access == Access::None) {
            port = reach(base);
            return &port;
        }
    }
    return nullptr;
}

const PortInUse *portInUseThrough(const std::string &device) {
    for (const PortInUse &port : table())
        if (!device.empty() && port.connection.device == device) return &port;
    return nullptr;
}

bool anyPortReachable() {
    for (const PortInUse &port : table())
        if (port.connection.access != Access::None) return true;
    const Kernel &kernel = activeKernel();
    const std::string named = namedDevice();
    const PortListing listing = listPorts(kernel);
    if (!named.empty()) {
        // ppdev opens a node whatever port number it carries and looks for
        // the port only at the claim: a node of a port the kernel does not
        // list has nothing behind it, although it opens.
        if (listing.listingPresent && portForDevice(listing, resolvedPath(named)) == nullptr) return false;
        return tryOpen(kernel, named).problem == Problem::None;
    }
    const bool ppdev = ppdevLoaded(kernel);
    for (const ListedPort &port : listing.ports) {
        int error = 0;
        if (ppdev ? tryOpen(kernel, devicePath(kernel, port.number)).problem == Problem::None
                  : directIoAllowed(kernel, error))
            return true;
    }
    return false;
}

void releaseAllPorts() {
    if (remembered == nullptr) return;
    const Kernel &kernel = activeKernel();
    for (PortInUse &port : *remembered) disconnect(kernel, port.connection);
    delete remembered;
    remembered = nullptr;
}

} // namespace pexuport
