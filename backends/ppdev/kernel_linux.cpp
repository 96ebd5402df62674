// The running system's side of the kernel seam.
#include "kernel.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace pexuport {
namespace {

// Null means that the running system's table is in use.
const Kernel *replacedKernel = nullptr;

// O_CLOEXEC keeps the descriptor from passing to programs started with exec, which could otherwise
// hold the port open.
int openDevice(const char *path, int flags) { return ::open(path, flags | O_CLOEXEC); }
int closeDevice(int fd) { return ::close(fd); }
// The system's ioctl takes variable arguments, so this fixed signature is needed to fit the
// table's pointer type.
int controlDevice(int fd, unsigned long request, void *argument) { return ::ioctl(fd, request, argument); }

bool nodeGroup(const char *path, unsigned &group, unsigned &mode) {
    struct stat status {};
    if (::stat(path, &status) != 0) return false;
    group = status.st_gid;
    // Drops the file type bits and keeps the permission bits: 020660, a character device, becomes
    // 0660.
    mode = status.st_mode & 07777;
    return true;
}

bool inGroup(unsigned group) {
    // Checked apart because getgroups need not include the effective group.
    if (::getegid() == group) return true;
    // A size of 0 asks only for the number of groups. Should the second call fail, got is -1, the
    // loop does not run and the answer is false.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == group) return true;
    return false;
}

ssize_t readAt(int fd, void *buffer, size_t count, off_t offset) {
    return ::pread(fd, buffer, count, offset);
}
ssize_t writeAt(int fd, const void *buffer, size_t count, off_t offset) {
    return ::pwrite(fd, buffer, count, offset);
}

// The values are matched to the members of Kernel by position, so their order must follow the
// declaration.
constexpr Kernel kLinux = {
    "/proc/sys/dev/parport", "/proc/devices", "/dev",  "/dev/port", openDevice, closeDevice,
    controlDevice,           nodeGroup,       inGroup, readAt,      writeAt};

} // namespace

const Kernel &linuxKernel() { return kLinux; }

const Kernel &activeKernel() { return replacedKernel ? *replacedKernel : kLinux; }

// Keeps the pointer and not a copy, so the table must outlive its use.
void replaceKernel(const Kernel *kernel) { replacedKernel = kernel; }

} // namespace pexuport
