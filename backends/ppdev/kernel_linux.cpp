// The running system's side of the kernel seam.
#include "kernel.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <sys/io.h>
#define PEXUPORT_HAS_DIRECT_IO 1
#endif

namespace pexuport {
namespace {

const Kernel *replacedKernel = nullptr;

int openDevice(const char *path, int flags) { return ::open(path, flags | O_CLOEXEC); }
int closeDevice(int fd) { return ::close(fd); }
int controlDevice(int fd, unsigned long request, void *argument) {
    return ::ioctl(fd, request, argument);
}

bool nodeGroup(const char *path, unsigned &group, unsigned &mode) {
    struct stat status{};
    if (::stat(path, &status) != 0) return false;
    group = status.st_gid;
    mode = status.st_mode & 07777;
    return true;
}

bool inGroup(unsigned group) {
    if (::getegid() == group) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == group) return true;
    return false;
}

#if defined(PEXUPORT_HAS_DIRECT_IO)
int permitPorts(unsigned long first, unsigned long count, int enable) {
    return ::ioperm(first, count, enable);
}
unsigned char readPort(unsigned short address) { return ::inb(address); }
void writePort(unsigned char value, unsigned short address) { ::outb(value, address); }
constexpr Kernel kLinux = {"/proc/sys/dev/parport", "/proc/devices", "/dev",
                           openDevice, closeDevice, controlDevice, nodeGroup, inGroup,
                           permitPorts, readPort, writePort};
#else
constexpr Kernel kLinux = {"/proc/sys/dev/parport", "/proc/devices", "/dev",
                           openDevice, closeDevice, controlDevice, nodeGroup, inGroup,
                           nullptr, nullptr, nullptr};
#endif

} // namespace

const Kernel &linuxKernel() { return kLinux; }

const Kernel &activeKernel() { return replacedKernel ? *replacedKernel : kLinux; }

void replaceKernel(const Kernel *kernel) { replacedKernel = kernel; }

} // namespace pexuport
