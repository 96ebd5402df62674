// The backend's one seam to the kernel. Every system call it makes and
// every file it reads goes through this table, so tests can put a fake
// kernel in its place: a port listing in a temporary folder and a scripted
// /dev/parportN with its ioctls.
#ifndef PEXUPORT_KERNEL_H
#define PEXUPORT_KERNEL_H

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

    // Like the system calls: -1 and errno on failure.
    int (*open)(const char *path, int flags);
    int (*close)(int fd);
    int (*ioctl)(int fd, unsigned long request, void *argument);

    // Owner group and mode of a device node, for the diagnosis; false when
    // it cannot be examined.
    bool (*nodeGroup)(const char *path, unsigned &group, unsigned &mode);
    // Whether this process has the group among its groups.
    bool (*inGroup)(unsigned group);

    // Direct port I/O; all three null where the platform has none.
    int (*ioperm)(unsigned long first, unsigned long count, int enable);
    unsigned char (*inb)(unsigned short address);
    void (*outb)(unsigned char value, unsigned short address);
};

// The running system's kernel.
const Kernel &linuxKernel();

// The table the backend uses: the running system's unless replaced.
const Kernel &activeKernel();

// Replace the table the backend uses (tests); null restores the system's.
void replaceKernel(const Kernel *kernel);

} // namespace pexuport

#endif // PEXUPORT_KERNEL_H
