/*
 * Opens, claims and drives one parallel port, and turns each errno on the way into a Problem.
 * connectPort finds the listed port for an address and goes through connectDevice when ppdev is
 * loaded, or opens the I/O port device when it is not. The Connection they fill owns an open
 * descriptor; writeData and readStatus work on it until disconnect gives it back. A failed attempt
 * closes what it opened and leaves the caller's Connection as it was.
 */
#include "port_access.h"

#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <fcntl.h>

namespace pexuport {
namespace {

// The status register follows the data register.
constexpr off_t kStatusOffset = 1;

// Splits the errors by what the user must do about them: a missing node, a node with no device
// behind it, or missing rights. Other errors become OpenFailed, whose errno text is then shown.
Problem problemOfOpen(int error) {
    switch (error) {
    case ENOENT: return Problem::NoDeviceNode;
    case ENXIO:
    case ENODEV: return Problem::NoDriverBehindNode;
    case EACCES:
    case EPERM: return Problem::PermissionDenied;
    default: return Problem::OpenFailed;
    }
}

Outcome failure(Problem problem, int error, const std::string &device) {
    Outcome outcome;
    outcome.problem = problem;
    outcome.error = error;
    outcome.device = device;
    return outcome;
}

int openNode(const Kernel &kernel, const std::string &device) { return kernel.open(device.c_str(), O_RDWR); }

// Joins the names for the message: "lp" and "ppdev0" give "lp, ppdev0", and no drivers give an
// empty string.
std::string registeredDrivers(const ListedPort &port) {
    std::string names;
    for (const std::string &driver : port.drivers) names += (names.empty() ? "" : ", ") + driver;
    return names;
}

// Claim on an open node; -1 and errno when the kernel refuses.
int claim(const Kernel &kernel, int fd) { return kernel.ioctl(fd, PPCLAIM, nullptr); }

} // namespace

Outcome tryOpen(const Kernel &kernel, const std::string &device) {
    const int fd = openNode(kernel, device);
    if (fd < 0) {
        // Copied at once, since later calls may change errno.
        const int error = errno;
        return failure(problemOfOpen(error), error, device);
    }
    kernel.close(fd);
    Outcome ready;
    ready.device = device;
    return ready;
}

Outcome connectDevice(const Kernel &kernel, const std::string &device, const ListedPort *port,
                      Connection &connection) {
    // Tries an exclusive claim first and a shared one second. PPEXCL has to come before PPCLAIM
    // because it only marks the open node; the claim is what registers with the port and is
    // refused there.
    int fd = openNode(kernel, device);
    if (fd < 0) {
        const int error = errno;
        return failure(problemOfOpen(error), error, device);
    }
    Access access = Access::PpdevExclusive;
    // The kernel refuses an exclusive claim (ENXIO) while another driver,
    // the printer driver lp for one, is registered on the port.
    if (kernel.ioctl(fd, PPEXCL, nullptr) != 0 || claim(kernel, fd) != 0) {
        // Saved before close, which may overwrite errno.
        const int error = errno;
        kernel.close(fd);
        // Only these two errors lead on to a shared claim; a different one would not be cured by
        // sharing.
        if (error != ENXIO && error != EINVAL) return failure(Problem::ClaimFailed, error, device);
        // A shared claim waits for whoever holds the port now, so it is
        // tried only while nobody does: a simulation must not hang here.
        if (port != nullptr) {
            // EBUSY is set by this code and comes from no system call, as the shared claim is not
            // even tried while somebody holds the port.
            const std::string holder = currentHolder(kernel, *port);
            if (!holder.empty()) {
                Outcome busy = failure(Problem::PortBusy, EBUSY, device);
                busy.holder = holder;
                return busy;
            }
        }
        // The exclusive mark belongs to the open descriptor, so a shared claim needs a freshly
        // opened one.
        fd = openNode(kernel, device);
        if (fd < 0) {
            const int reopenError = errno;
            return failure(problemOfOpen(reopenError), reopenError, device);
        }
        if (claim(kernel, fd) != 0) {
            const int sharedError = errno;
            kernel.close(fd);
            if (sharedError != ENXIO) return failure(Problem::ClaimFailed, sharedError, device);
            // ENXIO again: an exclusive user holds the listed port, or the
            // node has no port behind it at all.
            if (port == nullptr) return failure(Problem::NoDriverBehindNode, sharedError, device);
            Outcome busy = failure(Problem::PortBusy, sharedError, device);
            busy.holder = registeredDrivers(*port);
            return busy;
        }
        access = Access::PpdevShared;
    }
    // Reached only with the claim held. The base address is not set here; connectPort adds it
    // after success.
    connection.access = access;
    connection.fd = fd;
    connection.device = device;
    Outcome ready;
    ready.device = device;
    return ready;
}

// Opens and closes the device without touching a register; error is 0 on success.
bool directIoAllowed(const Kernel &kernel, int &error) {
    const int fd = kernel.open(kernel.ioPortDevice, O_RDWR);
    if (fd < 0) {
        error = errno;
        return false;
    }
    kernel.close(fd);
    error = 0;
    return true;
}

Outcome connectPort(const Kernel &kernel, const PortListing &listing, unsigned long base,
                    Connection &connection) {
    // The checks run from the general to the particular, so the outcome names the first thing
    // missing: the driver, then a port, then this address.
    if (!listing.listingPresent) return failure(Problem::NoPortDriver, 0, "");
    if (listing.ports.empty()) return failure(Problem::NoPortListed, 0, "");
    const ListedPort *port = portWithBase(listing, base);
    if (port == nullptr) return failure(Problem::NoPortAtAddress, 0, "");
    const std::string device = devicePath(kernel, port->number);
    Outcome outcome;
    if (ppdevLoaded(kernel)) {
        outcome = connectDevice(kernel, device, port, connection);
    } else {
        outcome = failure(Problem::PpdevNotLoaded, 0, device);
        // Only a port the kernel lists is ever touched directly, so no
        // address a caller makes up reaches the hardware.
        const int fd = kernel.open(kernel.ioPortDevice, O_RDWR);
        // Success replaces the failure prepared above. Otherwise that failure stands, so the user
        // is told about ppdev and not about the I/O port device.
        if (fd >= 0) {
            connection.access = Access::Direct;
            connection.fd = fd;
            connection.device.clear();
            outcome = Outcome{};
        }
    }
    if (outcome.problem == Problem::None) connection.base = static_cast<unsigned short>(base);
    return outcome;
}

void disconnect(const Kernel &kernel, Connection &connection) {
    switch (connection.access) {
    case Access::PpdevExclusive:
    case Access::PpdevShared:
        // The release needs the descriptor, so it comes before close.
        kernel.ioctl(connection.fd, PPRELEASE, nullptr);
        kernel.close(connection.fd);
        break;
    case Access::Direct: kernel.close(connection.fd); break;
    case Access::None: break;
    }
    // Back to Access::None and fd -1, so a second call does nothing and cannot close a descriptor
    // that has since been reused.
    connection = Connection{};
}

// ppdev already knows its port from the descriptor; only direct I/O uses the base as the file
// offset.
bool writeData(const Kernel &kernel, const Connection &connection, unsigned char value) {
    switch (connection.access) {
    case Access::PpdevExclusive:
    case Access::PpdevShared: return kernel.ioctl(connection.fd, PPWDATA, &value) == 0;
    case Access::Direct: return kernel.pwrite(connection.fd, &value, 1, connection.base) == 1;
    case Access::None: return false;
    }
    return false;
}

bool readStatus(const Kernel &kernel, const Connection &connection, unsigned char &status) {
    switch (connection.access) {
    case Access::PpdevExclusive:
    case Access::PpdevShared: return kernel.ioctl(connection.fd, PPRSTATUS, &status) == 0;
    // With base 0x378 this reads the byte at 0x379. Anything but exactly one byte counts as
    // failure.
    case Access::Direct: return kernel.pread(connection.fd, &status, 1, connection.base + kStatusOffset) == 1;
    case Access::None: return false;
    }
    return false;
}

} // namespace pexuport
