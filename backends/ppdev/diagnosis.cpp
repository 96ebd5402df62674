/*
 * Works out which parallel ports can be reached and writes the findings as text for a person.
 * diagnose lists the ports, then tries each listed port, or the one named device, by really
 * connecting and letting go again. A failed try gives an Outcome, which explain turns into a
 * problem, a fix and often a reason, and add appends these to the text. Devices are opened through
 * the Kernel table passed in, so a replaced table is diagnosed in place of the running system. The
 * order of the checks matters, because the closing line sends the reader to the first problem
 * printed.
 */
#include "diagnosis.h"

#include "port_access.h"
#include "port_listing.h"
#include "ports_in_use.h"

#include <grp.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pexuport {
namespace {

// The group Debian and most distributions give the parallel-port nodes.
constexpr const char *kPortGroup = "lp";
// Tested before membership in permissionDenied, so that nobody is advised to join root's own
// group.
constexpr unsigned kRootGroup = 0;
constexpr int kPpdevMajor = 99; // the kernel's fixed major number for ppdev
constexpr const char *kPpdevHolderPrefix = "ppdev";

// Declared apart from its definition because GCC does not accept the attribute there. It makes the
// compiler check the arguments from the second on against the pattern, as it does for printf.
std::string format(const char *pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *pattern, ...) {
    // vsnprintf never writes past the buffer and always ends it with a NUL, so a longer result is
    // cut to 1023 characters.
    char buffer[1024];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, arguments);
    va_end(arguments);
    return buffer;
}

// Falls back to the number when the group has no entry or the lookup fails, so the caller always
// has something to print: group 7 without an entry gives "7".
std::string groupName(unsigned group) {
    char buffer[1024];
    struct group entry {};
    struct group *found = nullptr;
    // A return of 0 with a null result means that there is no such group, so both are tested. The
    // name found points into the local buffer and is copied into the returned string before the
    // buffer goes away.
    if (getgrgid_r(group, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return found->gr_name;
    return format("%u", group);
}

// An empty reason means that the problem speaks for itself, and add then leaves that line out.
// Problem and fix are printed regardless.
struct Explanation {
    std::string problem, reason, fix;
};

void add(std::string &text, const Explanation &e) {
    text += "  problem: " + e.problem + "\n";
    if (!e.reason.empty()) text += "  reason:  " + e.reason + "\n";
    text += "  fix:     " + e.fix + "\n";
}

// Looks at the node's group and mode to pick one of three pieces of advice: change the node's
// group when it is root's, change its mode when this process already has the group, or join the
// group otherwise.
Explanation permissionDenied(const Kernel &kernel, const std::string &device) {
    Explanation e;
    e.problem = "permission denied opening " + device + ".";
    unsigned group = 0, mode = 0;
    // When the node cannot be examined its real group is unknown, so the advice assumes the usual
    // one and no reason is given.
    if (!kernel.nodeGroup(device.c_str(), group, mode)) {
        e.fix = format("join the group %s: sudo usermod -aG %s $USER, then log out and back "
                       "in; check with: ls -l %s; id -nG",
                       kPortGroup, kPortGroup, device.c_str());
        return e;
    }
    const std::string name = groupName(group);
    const bool member = kernel.inGroup(group);
    // The mode is printed in octal with at least four digits, as chmod takes it: 432 appears as
    // 0660. The sentence is left open here, and each branch below adds its own ending.
    e.reason = format("%s belongs to the group %s (mode %04o)", device.c_str(), name.c_str(), mode);
    if (group == kRootGroup) {
        e.reason += "; only root may open it.";
        e.fix = format("give the node to the group %s with a udev rule: echo 'KERNEL==\"parport[0-9]*\", "
                       "GROUP=\"%s\", MODE=\"0660\"' | sudo tee /etc/udev/rules.d/60-parport.rules; "
                       "sudo udevadm trigger; then join the group: sudo usermod -aG %s $USER, log "
                       "out and back in; check with: ls -l %s; id -nG",
                       kPortGroup, kPortGroup, kPortGroup, device.c_str());
    } else if (member) {
        // The process has the group and was still refused, so the mode is blamed. With 0640, for
        // example, a member may read, but the backend opens the node for reading and writing.
        e.reason += ", which this process is in, but the group may not read and write it.";
        e.fix = format("sudo chmod g+rw %s; check with: ls -l %s", device.c_str(), device.c_str());
    } else {
        e.reason += ", and this process is not in that group.";
        // Group membership is fixed when a session starts, so usermod alone changes nothing for
        // programs already running. Hence the advice to log out.
        e.fix = format("join the group: sudo usermod -aG %s $USER, then log out and back in (a "
                       "session started before joining does not have the group yet); check "
                       "with: id -nG",
                       name.c_str());
    }
    return e;
}

// N of a "/dev/parportN" path, or 0 (also when N does not fit an int: the
// path may come from the environment).
int nodeNumber(const std::string &device) {
    // For "/dev/parport12" this finds the 't' at index 11, and the number is read from index 12.
    // In a path of digits alone it finds nothing and returns npos, and npos + 1 wraps to 0, so the
    // whole string is read.
    const std::size_t digits = device.find_last_not_of("0123456789");
    // Taken when the path is empty or does not end in a digit.
    if (digits + 1 >= device.size()) return 0;
    // strtol reports overflow by setting errno but does not clear it on success, so an old error
    // would otherwise look like an overflow.
    errno = 0;
    const long number = std::strtol(device.c_str() + digits + 1, nullptr, 10);
    return (errno == 0 && number <= INT_MAX) ? static_cast<int>(number) : 0;
}

// The kernel lists a program that uses the port through ppdev as "ppdevN"
// (N its port's number): said as such, since no driver of that name is to
// be unloaded.
std::string describeHolder(const std::string &holder) {
    const std::size_t prefix = std::strlen(kPpdevHolderPrefix);
    // Something must follow the prefix, and it must be made of hexadecimal digits alone. "ppdev0"
    // and "ppdeva" match, while "ppdev" and "ppdev_x" are treated as ordinary driver names.
    const bool throughPpdev = holder.size() > prefix && holder.compare(0, prefix, kPpdevHolderPrefix) == 0 &&
                              holder.find_first_not_of("0123456789abcdef", prefix) == std::string::npos;
    if (!throughPpdev) return holder + " holds it";
    return "another program holds it through ppdev (the kernel lists it as " + holder + ")";
}

// Chooses the wording for one failed outcome. port may be null, when no listed port belongs to the
// device; the outcome's device may be empty for problems that concern no single node, and those
// cases do not print it.
Explanation explain(const Kernel &kernel, const Outcome &outcome, const ListedPort *port) {
    const std::string &device = outcome.device;
    const char *node = device.c_str();
    // The listing's number is preferred; the digits at the end of the path serve only when no
    // listed port is known. The number becomes the minor number in the mknod advice below.
    const int number = port != nullptr ? port->number : nodeNumber(device);
    Explanation e;
    switch (outcome.problem) {
    case Problem::NoPortDriver:
        e.problem = format("the kernel lists no parallel port (%s does not exist).", kernel.portListing);
        e.reason = "the kernel's parallel-port driver is not loaded, or this machine has no "
                   "parallel port.";
        e.fix = format("sudo modprobe parport_pc (a PCI or PCIe card may need parport_serial); "
                       "make sure the port is enabled in the firmware setup; check with: ls %s "
                       "(where /proc/sys is not there but /dev/parport0 is, name it: export "
                       "%s=/dev/parport0)",
                       kernel.portListing, kDeviceVariable);
        break;
    case Problem::NoPortListed:
        e.problem = "the parallel-port driver is loaded but found no port.";
        e.reason = "no port answered where the driver looked, or the port is disabled in the "
                   "firmware setup.";
        e.fix = format("enable the port in the firmware setup, or name its address: sudo "
                       "modprobe -r parport_pc; sudo modprobe parport_pc io=0x378; check with: "
                       "ls %s",
                       kernel.portListing);
        break;
    case Problem::NoPortAtAddress:
        e.problem = "no listed port has the address asked for.";
        e.fix = "use one of the base addresses listed above as the link's port.";
        break;
    case Problem::PpdevNotLoaded:
        e.problem = format("ppdev is not loaded (%s has no \"ppdev\").", kernel.characterDrivers);
        e.reason = "ppdev is the kernel module that lets programs use /dev/parportN without root.";
        e.fix = format("sudo modprobe ppdev; to load it at every boot: echo ppdev | sudo tee "
                       "/etc/modules-load.d/ppdev.conf; check with: grep ppdev %s",
                       kernel.characterDrivers);
        break;
    case Problem::NoDeviceNode:
        e.problem = format("%s does not exist.", node);
        // A missing node has two causes with different cures, so ppdev is looked up again here. If
        // it is not loaded, loading it comes first, and making a node by hand would not help.
        if (!ppdevLoaded(kernel)) {
            e.reason = "ppdev, which makes the /dev/parportN nodes, is not loaded.";
            e.fix = format("sudo modprobe ppdev; check with: ls -l %s", node);
            break;
        }
        e.reason = "ppdev is loaded but no device node was made for this port (udev did not "
                   "run, or /dev is static).";
        // The node's minor number is the port's number, so port 1 gives "c 99 1". The group and
        // mode are set as well, since a node made by root would otherwise shut out ordinary users.
        e.fix = format("sudo mknod %s c %d %d; sudo chgrp %s %s; sudo chmod 660 %s; check with: "
                       "ls -l %s",
                       node, kPpdevMajor, number, kPortGroup, node, node, node);
        break;
    case Problem::NoDriverBehindNode:
        e.problem = format("%s exists but no port answers it (%s).", node, std::strerror(outcome.error));
        e.reason = "the node belongs to no port the kernel has now: ppdev is not loaded, or the "
                   "port (a USB adapter, say) is gone.";
        e.fix = format("sudo modprobe ppdev, reconnect the adapter; check with: ls %s; grep "
                       "ppdev %s",
                       kernel.portListing, kernel.characterDrivers);
        break;
    case Problem::PermissionDenied: return permissionDenied(kernel, device);
    case Problem::PortBusy:
        // The holder is empty when nobody could be named. With the holder "ppdev1" the line ends
        // in "another program holds it through ppdev (the kernel lists it as ppdev1)".
        e.problem = outcome.holder.empty()
                        ? format("%s is busy: another driver or program holds it.", node)
                        : format("%s is busy: %s.", node, describeHolder(outcome.holder).c_str());
        e.reason = "the port is held exclusively, or in use right now, by another driver or "
                   "program (the printer driver lp, another simulation).";
        // Without a listed port the folder name becomes the pattern "parport*", which the reader's
        // shell expands to every port.
        e.fix = format("stop the other program; if it is the printer driver: sudo modprobe -r "
                       "lp (to keep it from loading: echo 'blacklist lp' | sudo tee "
                       "/etc/modprobe.d/no-lp.conf); see who is registered: ls %s/%s/devices",
                       kernel.portListing, port != nullptr ? port->name.c_str() : "parport*");
        break;
    case Problem::OpenFailed:
        e.problem = format("cannot open %s: %s.", node, std::strerror(outcome.error));
        e.fix = format("check the node with: ls -l %s", node);
        break;
    case Problem::ClaimFailed:
        e.problem = format("cannot claim %s: %s.", node, std::strerror(outcome.error));
        e.fix = "look for the kernel's parport messages: sudo dmesg | grep -i parport";
        break;
    case Problem::DeviceServesOther:
        e.problem = format("%s already serves another port address.", node);
        e.fix = "use one port address with one device.";
        break;
    // Leaves the explanation empty; checkDevice calls this function only after a failure.
    case Problem::None: break;
    }
    return e;
}

// The switch has no default, so a compiler can warn when a new Access value is not handled here.
const char *accessText(Access access) {
    switch (access) {
    case Access::PpdevExclusive: return "claimed exclusively";
    case Access::PpdevShared: return "shared with the other drivers on it";
    case Access::Direct: return "by direct port I/O";
    case Access::None: break;
    }
    return "not reached";
}

// Check one device node the way the backend will use it: open and claim,
// then let go. A node this process already uses is reported as it is.
bool checkDevice(const Kernel &kernel, const std::string &device, const ListedPort *port, std::string &text) {
    // The label opens the lines for this port, as in "parport0 at 0x378". A device with no listed
    // port has neither name nor address to show.
    const std::string label = port != nullptr ? format("%s at 0x%lx", port->name.c_str(), port->base)
                                              : std::string("the named device");
    // Must come before the connection attempt: opening the node a second time would compete with
    // the claim this process already holds and could report the port as busy.
    if (const PortInUse *inUse = portInUseThrough(device)) {
        text += format("%s: in use by this process through %s (%s).\n", label.c_str(), device.c_str(),
                       accessText(inUse->connection.access));
        return true;
    }
    Connection connection;
    const Outcome outcome = connectDevice(kernel, device, port, connection);
    // Saved first because disconnect resets the connection, and the text below still needs to say
    // how the port was reached. After a failed attempt the connection is still empty and
    // disconnect does nothing.
    const Access access = connection.access;
    disconnect(kernel, connection);
    if (outcome.problem != Problem::None) {
        text += format("%s: cannot be reached through %s.\n", label.c_str(), device.c_str());
        add(text, explain(kernel, outcome, port));
        return false;
    }
    text += format("%s: reachable through %s (%s).\n", label.c_str(), device.c_str(), accessText(access));
    // A shared claim counts as reachable, so this is added as a note and not as a problem.
    if (access == Access::PpdevShared)
        text += "  note:    other drivers are registered on this port; for exclusive use "
                "unload them (the printer driver: sudo modprobe -r lp).\n";
    return true;
}

// Without ppdev, the direct I/O fallback is the only road to a port.
bool checkDirectIo(const Kernel &kernel, const ListedPort &port, std::string &text) {
    int error = 0;
    // Only tests whether the I/O port device opens; no port register is read or written. On
    // failure, error holds the errno printed below.
    if (directIoAllowed(kernel, error)) {
        text += format("%s at 0x%lx: reachable by direct port I/O through %s (ppdev is not "
                       "loaded).\n",
                       port.name.c_str(), port.base, kernel.ioPortDevice);
        return true;
    }
    text += format("%s at 0x%lx: no direct port I/O either (%s: %s; it needs root).\n", port.name.c_str(),
                   port.base, kernel.ioPortDevice, std::strerror(error));
    return false;
}

void listPortsInto(const Kernel &kernel, const PortListing &listing, std::string &text) {
    text += format("Parallel ports the kernel lists (%s):", kernel.portListing);
    if (listing.ports.empty()) {
        text += " none\n";
        return;
    }
    text += "\n";
    for (const ListedPort &port : listing.ports) {
        // The address is given in hexadecimal and decimal, as in 0x378 (888). The temporary string
        // from devicePath lives until the whole call ends, so its c_str stays valid while format
        // reads it.
        text += format("  %s: base address 0x%lx (%lu), device %s", port.name.c_str(), port.base, port.base,
                       devicePath(kernel, port.number).c_str());
        if (!port.drivers.empty()) {
            text += ", registered:";
            for (const std::string &driver : port.drivers) text += " " + driver;
        }
        text += "\n";
    }
}

} // namespace

Diagnosis diagnose(const Kernel &kernel) {
    Diagnosis result;
    std::string &text = result.text;
    // One listing serves the whole diagnosis, so the ports printed are the same ones that are
    // tried below.
    const PortListing listing = listPorts(kernel);
    const bool ppdev = ppdevLoaded(kernel);
    listPortsInto(kernel, listing, text);
    text += format("ppdev: %s\n", ppdev ? "loaded" : "not loaded");

    // A missing listing points to the driver, while an empty one means that the driver found
    // nothing. This is written before any device is tried, so it stands as the first problem.
    if (!listing.listingPresent || listing.ports.empty()) {
        Outcome missing;
        missing.problem = listing.listingPresent ? Problem::NoPortListed : Problem::NoPortDriver;
        add(text, explain(kernel, missing, nullptr));
    }

    const std::string named = namedDevice();
    if (!named.empty()) {
        text += format("%s=%s: only this device is used, for the first port address given.\n",
                       kDeviceVariable, named.c_str());
        // The named device is tried even when no port is listed, and its result alone decides
        // whether anything is reachable. The listed ports are not tried in this case.
        result.reachable = checkDevice(kernel, named, portForDevice(listing, named), text);
    } else if (!listing.ports.empty() && !ppdev) {
        // The missing module is explained once for all ports, ahead of the direct I/O lines. A
        // port that is reachable by direct I/O still makes the result a success.
        Outcome absent;
        absent.problem = Problem::PpdevNotLoaded;
        add(text, explain(kernel, absent, nullptr));
        // The check stands left of the || so that it runs for every port. The other way round, the
        // first reachable port would stop the rest from being reported.
        for (const ListedPort &port : listing.ports)
            result.reachable = checkDirectIo(kernel, port, text) || result.reachable;
    } else {
        // The same order of operands as above keeps every port in the report. With no ports listed
        // the loop does not run and reachable stays false.
        for (const ListedPort &port : listing.ports)
            result.reachable =
                checkDevice(kernel, devicePath(kernel, port.number), &port, text) || result.reachable;
    }

    text += result.reachable ? "Result: a parallel port can be reached; give its base address (listed "
                               "above) as the link's port.\n"
                             : "Result: no parallel port can be reached; fix the first problem above.\n";
    return result;
}

} // namespace pexuport
