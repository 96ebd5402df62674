// A fake kernel behind the backend's seam: the port listing, the character
// driver list and the device nodes live in a temporary folder, and open,
// close, the ppdev ioctls and direct port I/O are answered here and logged
// in order, so a test sees exactly what the backend asked of the kernel.
#ifndef PEXU_TEST_FAKE_KERNEL_H
#define PEXU_TEST_FAKE_KERNEL_H

#include "kernel.h"
#include "temp_folder.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace pexu_test {
class FakePort;
}

namespace ppdev_test {

// How one device node (by file name, "parport0") answers.
struct FakeNode {
    int openError = 0;           // errno for open, 0 to succeed
    int exclusiveClaimError = 0; // errno for PPCLAIM after PPEXCL
    int sharedClaimError = 0;    // errno for PPCLAIM without PPEXCL
    int ioError = 0;             // errno for PPWDATA / PPRSTATUS once claimed
    unsigned group = 0;          // owner group and mode the diagnosis sees
    unsigned mode = 0660;
};

class FakeKernel {
public:
    FakeKernel();  // ppdev loaded, no ports, listing present
    ~FakeKernel(); // releases what the backend holds, restores the real kernel

    // A port in the listing with its device node (unless withNode is false),
    // the drivers registered on it and the one holding it now.
    void addPort(int number, unsigned long base, const std::vector<std::string> &drivers = {},
                 const std::string &holder = "none", bool withNode = true);
    // A folder of the port listing under any name, with a base address
    // (what addPort makes for "parportN").
    void addListingFolder(const std::string &name, unsigned long base,
                          const std::vector<std::string> &drivers = {}, const std::string &holder = "none");
    // A device node no listed port stands behind.
    void addNode(const std::string &name);
    void removeListing();
    void setPpdevLoaded(bool loaded);
    std::string devicePath(const std::string &name) const;

    std::map<std::string, FakeNode> nodes;
    bool processInGroup = false;
    bool directIoAllowed = false; // whether the I/O port device opens (root)

    // Status register: from the bus when one is attached, else from the
    // script, else this fixed byte.
    pexu_test::FakePort *bus = nullptr;
    std::deque<std::uint8_t> scriptedStatus;
    std::uint8_t status = 0x78;

    // Every call, in order: "open parport0", "PPEXCL parport0",
    // "PPCLAIM parport0", "PPWDATA parport0 0x3c", "PPRSTATUS parport0 0x70",
    // "PPRELEASE parport0", "close parport0", and for direct I/O "open port",
    // "pwrite port 0x378 0x3c", "pread port 0x379 0x70"; failed calls end in
    // " -> <errno name>".
    std::vector<std::string> log;
    // The log without the bus traffic (PPWDATA, PPRSTATUS, pread, pwrite).
    std::vector<std::string> controlCalls() const;
    int openDescriptors() const { return static_cast<int>(open_.size()); }

    // Seam entry points (static trampolines reach the current fake).
    int open(const char *path, int flags);
    int close(int fd);
    int ioctl(int fd, unsigned long request, void *argument);
    bool nodeGroup(const char *path, unsigned &group, unsigned &mode);
    ssize_t pread(int fd, void *buffer, size_t count, off_t offset);
    ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset);

private:
    struct Descriptor {
        std::string node;
        bool exclusive = false;
        bool claimed = false;
    };
    pexu_test::TempFolder folder_;
    std::string root_, listing_, devices_, deviceFolder_, ioPortDevice_;
    pexuport::Kernel table_{};
    std::map<int, Descriptor> open_;
    std::map<std::string, unsigned long> baseOfNode_;
    int nextFd_ = 100;
    FakeKernel *previous_ = nullptr; // a fake this one stands in front of

    std::uint8_t nextStatus(unsigned long base);
    int fail(const std::string &call, int error);
};

// Hex as the log writes it: "0x3c".
std::string hex(unsigned value);

} // namespace ppdev_test

#endif /* PEXU_TEST_FAKE_KERNEL_H */
