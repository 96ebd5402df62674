#include "fake_kernel.h"

#include "fake_port.h"
#include "ports_in_use.h"

#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace ppdev_test {
namespace {

namespace fs = std::filesystem;

FakeKernel *current = nullptr;

int fakeOpen(const char *path, int flags) { return current->open(path, flags); }
int fakeClose(int fd) { return current->close(fd); }
int fakeIoctl(int fd, unsigned long request, void *argument) { return current->ioctl(fd, request, argument); }
bool fakeNodeGroup(const char *path, unsigned &group, unsigned &mode) {
    return current->nodeGroup(path, group, mode);
}
bool fakeInGroup(unsigned) { return current->processInGroup; }
ssize_t fakePread(int fd, void *buffer, size_t count, off_t offset) {
    return current->pread(fd, buffer, count, offset);
}
ssize_t fakePwrite(int fd, const void *buffer, size_t count, off_t offset) {
    return current->pwrite(fd, buffer, count, offset);
}

void writeFile(const fs::path &path, const std::string &text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string errnoName(int error) {
    switch (error) {
    case ENOENT: return "ENOENT";
    case EACCES: return "EACCES";
    case ENXIO: return "ENXIO";
    case EBUSY: return "EBUSY";
    case EINVAL: return "EINVAL";
    case EIO: return "EIO";
    case EPERM: return "EPERM";
    case ENODEV: return "ENODEV";
    default: return std::to_string(error);
    }
}

std::string fileName(const std::string &path) { return fs::path(path).filename().string(); }

bool isBusTraffic(const std::string &call) {
    for (const char *prefix : {"PPWDATA", "PPRSTATUS", "pread", "pwrite"})
        if (call.rfind(prefix, 0) == 0) return true;
    return false;
}

} // namespace

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

FakeKernel::FakeKernel() {
    root_ = folder_.path().string();
    listing_ = root_ + "/proc/sys/dev/parport";
    devices_ = root_ + "/proc/devices";
    deviceFolder_ = root_ + "/dev";
    ioPortDevice_ = deviceFolder_ + "/port";
    fs::create_directories(listing_ + "/default"); // the kernel's own folder, no port
    fs::create_directories(deviceFolder_);
    setPpdevLoaded(true);
    table_ = pexuport::Kernel{
        listing_.c_str(), devices_.c_str(), deviceFolder_.c_str(), ioPortDevice_.c_str(), fakeOpen,
        fakeClose,        fakeIoctl,        fakeNodeGroup,         fakeInGroup,           fakePread,
        fakePwrite};
    previous_ = current;
    current = this;
    pexuport::replaceKernel(&table_);
}

FakeKernel::~FakeKernel() {
    pexuport::releaseAllPorts();
    current = previous_;
    pexuport::replaceKernel(previous_ ? &previous_->table_ : nullptr);
}

void FakeKernel::addPort(int number, unsigned long base, const std::vector<std::string> &drivers,
                         const std::string &holder, bool withNode) {
    const std::string name = "parport" + std::to_string(number);
    addListingFolder(name, base, drivers, holder);
    if (withNode) addNode(name);
    baseOfNode_[name] = base;
}

void FakeKernel::addListingFolder(const std::string &name, unsigned long base,
                                  const std::vector<std::string> &drivers, const std::string &holder) {
    const fs::path folder = fs::path(listing_) / name;
    // As the kernel writes it: base and ECP base, decimal, tab between; a
    // port without ECP, as parport_pc lists a plain ISA port, has 0 there.
    writeFile(folder / "base-addr", std::to_string(base) + "\t0\n");
    writeFile(folder / "devices" / "active", holder + "\n");
    for (const std::string &driver : drivers) writeFile(folder / "devices" / driver / "timeslice", "200\n");
}

void FakeKernel::addNode(const std::string &name) {
    writeFile(fs::path(deviceFolder_) / name, "");
    nodes[name]; // default behaviour
}

void FakeKernel::removeListing() { fs::remove_all(fs::path(root_) / "proc/sys/dev/parport"); }

void FakeKernel::setPpdevLoaded(bool loaded) {
    writeFile(devices_, std::string("Character devices:\n  1 mem\n  4 tty\n") +
                            (loaded ? " 99 ppdev\n" : "") + "251 pps\n\nBlock devices:\n  8 sd\n");
}

std::string FakeKernel::devicePath(const std::string &name) const { return deviceFolder_ + "/" + name; }

std::vector<std::string> FakeKernel::controlCalls() const {
    std::vector<std::string> calls;
    for (const std::string &call : log)
        if (!isBusTraffic(call)) calls.push_back(call);
    return calls;
}

int FakeKernel::fail(const std::string &call, int error) {
    log.push_back(call + " -> " + errnoName(error));
    errno = error;
    return -1;
}

int FakeKernel::open(const char *path, int) {
    const std::string node = fileName(path);
    const std::string call = "open " + node;
    // The I/O port device opens for root only.
    if (path == ioPortDevice_ && !directIoAllowed) return fail(call, EACCES);
    if (path != ioPortDevice_ && access(path, F_OK) != 0) return fail(call, ENOENT);
    if (const int error = nodes[node].openError) return fail(call, error);
    log.push_back(call);
    const int fd = nextFd_++;
    open_[fd] = Descriptor{node};
    return fd;
}

int FakeKernel::close(int fd) {
    const auto it = open_.find(fd);
    if (it == open_.end()) return fail("close fd " + std::to_string(fd), EBADF);
    log.push_back("close " + it->second.node);
    open_.erase(it);
    return 0;
}

int FakeKernel::ioctl(int fd, unsigned long request, void *argument) {
    const auto it = open_.find(fd);
    if (it == open_.end()) return fail("ioctl on fd " + std::to_string(fd), EBADF);
    Descriptor &d = it->second;
    const FakeNode &node = nodes[d.node];
    const unsigned long base = baseOfNode_.count(d.node) ? baseOfNode_[d.node] : 0;
    switch (request) {
    case PPEXCL:
        log.push_back("PPEXCL " + d.node);
        d.exclusive = true;
        return 0;
    case PPCLAIM: {
        const std::string call = "PPCLAIM " + d.node;
        if (d.claimed) return fail(call, EINVAL);
        if (const int error = d.exclusive ? node.exclusiveClaimError : node.sharedClaimError)
            return fail(call, error);
        log.push_back(call);
        d.claimed = true;
        return 0;
    }
    case PPRELEASE:
        log.push_back("PPRELEASE " + d.node);
        d.claimed = false;
        return 0;
    case PPWDATA: {
        const unsigned char value = *static_cast<unsigned char *>(argument);
        const std::string call = "PPWDATA " + d.node + " " + hex(value);
        if (!d.claimed) return fail(call, EINVAL); // as ppdev: claim first
        if (node.ioError) return fail(call, node.ioError);
        log.push_back(call);
        if (bus) bus->write(static_cast<std::uint16_t>(base), value);
        return 0;
    }
    case PPRSTATUS: {
        const std::string call = "PPRSTATUS " + d.node;
        if (!d.claimed) return fail(call, EINVAL);
        if (node.ioError) return fail(call, node.ioError);
        const std::uint8_t value = nextStatus(base);
        *static_cast<unsigned char *>(argument) = value;
        log.push_back(call + " " + hex(value));
        return 0;
    }
    default: return fail("ioctl " + hex(static_cast<unsigned>(request)) + " " + d.node, ENOTTY);
    }
}

bool FakeKernel::nodeGroup(const char *path, unsigned &group, unsigned &mode) {
    if (access(path, F_OK) != 0) return false;
    const FakeNode &node = nodes[fileName(path)];
    group = node.group;
    mode = node.mode;
    return true;
}

ssize_t FakeKernel::pread(int fd, void *buffer, size_t count, off_t offset) {
    const auto it = open_.find(fd);
    if (it == open_.end() || it->second.node != "port" || count != 1)
        return fail("pread fd " + std::to_string(fd), EBADF);
    const std::uint8_t value = nextStatus(static_cast<unsigned long>(offset) - 1);
    *static_cast<unsigned char *>(buffer) = value;
    log.push_back("pread port " + hex(static_cast<unsigned>(offset)) + " " + hex(value));
    return 1;
}

ssize_t FakeKernel::pwrite(int fd, const void *buffer, size_t count, off_t offset) {
    const auto it = open_.find(fd);
    if (it == open_.end() || it->second.node != "port" || count != 1)
        return fail("pwrite fd " + std::to_string(fd), EBADF);
    const unsigned char value = *static_cast<const unsigned char *>(buffer);
    log.push_back("pwrite port " + hex(static_cast<unsigned>(offset)) + " " + hex(value));
    if (bus) bus->write(static_cast<std::uint16_t>(offset), value);
    return 1;
}

std::uint8_t FakeKernel::nextStatus(unsigned long base) {
    if (bus) return bus->read(static_cast<std::uint16_t>(base + 1));
    if (!scriptedStatus.empty()) {
        const std::uint8_t value = scriptedStatus.front();
        scriptedStatus.pop_front();
        return value;
    }
    return status;
}

} // namespace ppdev_test
