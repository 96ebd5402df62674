// The backend's one seam to the kernel. Every system call it makes and
// every file it reads goes through this table, so tests can put a fake
// kernel in its place: a port listing in a temporary folder and a scripted
// /dev/parportN with its ioctls.
#ifndef PEXUPORT_KERNEL_H
#define PEXUPORT_KERNEL_H

#include <sys/types.h>

namespace pexuport {

struct Kernel {
    // Folder with one sub-folder per parallel port ("parport0", ...), each
    // holding "base-addr" and "devices/".
    const char *portListing;
    // The kernel's character drivers by major number; ppdev appears here
    // when it is loaded.
    const char *characterDrivers;
    // Folder holding the parportN device nodes.
    const char *deviceFolder;
    // The I/O port device, for direct port I/O where ppdev is missing.
    const char *ioPortDevice;

    // Like the system calls: -1 and errno on failure.
    int (*open)(const char *path, int flags);
    int (*close)(int fd);
    int (*ioctl)(int fd, unsigned long request, void *argument);

    // Owner group and mode of a device node, for the diagnosis; false when
    // it cannot be examined.
    bool (*nodeGroup)(const char *path, unsigned &group, unsigned &mode);
    // Whether this process has the group among its groups.
    bool (*inGroup)(unsigned group);

    // Direct port I/O through the kernel's I/O port device: one byte at
    // the file offset equal to the port address. Unlike ioperm and inb,
    // whose permission is per thread and whose failure is a crash, a
    // refused access here is just an error.
    ssize_t (*pread)(int fd, void *buffer, size_t count, off_t offset);
    ssize_t (*pwrite)(int fd, const void *buffer, size_t count, off_t offset);
};

// The running system's kernel.
const Kernel &linuxKernel();

// The table the backend uses: the running system's unless replaced.
const Kernel &activeKernel();

// Replace the table the backend uses (tests); null restores the system's.
void replaceKernel(const Kernel *kernel);

} // namespace pexuport

#endif // PEXUPORT_KERNEL_H
