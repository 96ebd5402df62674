// pexu_ppdev_bridge: a FUSE file system with one file, "parport", that
// answers the ppdev requests a program makes on /dev/parportN and plays
// them on the simulated bus (PEXU_SIM_CONFIG describes it, as for every
// other user of libpexusim). QEMU's parallel chardev opened on that file
// passes each access of its guest's parallel port through, so the guest's
// own parport_pc and ppdev drivers reach a device that answers.
//
//   pexu_ppdev_bridge MOUNTPOINT
//
// Runs in the foreground until unmounted or sent SIGTERM or SIGINT, then
// prints what went through the port and the bus's frame counts on
// standard error.
#define FUSE_USE_VERSION 35
#include <fuse.h>

#include "bridge_port.h"
#include "pexusim.h"

#include <sys/ioctl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

extern "C" short Inp32(short address);
extern "C" void Out32(short address, short value);

namespace {

constexpr const char *kPortFile = "parport";
constexpr const char *kPortPath = "/parport";

std::unique_ptr<pexu_qemu::BridgePort> port;

int getattr(const char *path, struct stat *status, struct fuse_file_info *) {
    std::memset(status, 0, sizeof *status);
    if (std::strcmp(path, "/") == 0) {
        status->st_mode = S_IFDIR | 0755;
        status->st_nlink = 2;
        return 0;
    }
    if (std::strcmp(path, kPortPath) != 0) return -ENOENT;
    status->st_mode = S_IFREG | 0600;
    status->st_nlink = 1;
    return 0;
}

int readdir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info *,
            enum fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0) return -ENOENT;
    fill(buffer, ".", nullptr, 0, FUSE_FILL_DIR_PLUS);
    fill(buffer, "..", nullptr, 0, FUSE_FILL_DIR_PLUS);
    fill(buffer, kPortFile, nullptr, 0, FUSE_FILL_DIR_PLUS);
    return 0;
}

int open(const char *path, struct fuse_file_info *info) {
    if (std::strcmp(path, kPortPath) != 0) return -ENOENT;
    info->nonseekable = 1;
    return 0;
}

int ioctl(const char *path, unsigned int command, void *, struct fuse_file_info *, unsigned int flags,
          void *data) {
    if (std::strcmp(path, kPortPath) != 0) return -ENOENT;
    if (flags & FUSE_IOCTL_DIR) return -ENOTTY;
    return port->request(command, data, _IOC_SIZE(command));
}

void printClosingLines() {
    const pexu_qemu::Traffic &t = port->traffic();
    std::fprintf(stderr,
                 "pexu_ppdev_bridge: %lld data writes, %lld status reads, %lld other requests, "
                 "%lld refused\n",
                 t.dataWrites, t.statusReads, t.otherRequests, t.refusedRequests);
    char summary[256];
    pexusim_summary(summary, sizeof summary);
    std::fprintf(stderr, "%s\n", summary);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MOUNTPOINT\n", argv[0]);
        return 2;
    }
    const int base = pexusim_port();
    if (base < 0) {
        std::fprintf(stderr, "pexu_ppdev_bridge: the simulated bus refused its description\n");
        return 1;
    }
    port = std::make_unique<pexu_qemu::BridgePort>(static_cast<unsigned short>(base), Inp32, Out32);

    struct fuse_operations operations {};
    operations.getattr = getattr;
    operations.readdir = readdir;
    operations.open = open;
    operations.ioctl = ioctl;
    // Foreground and single-threaded: the simulated bus is one wire, served
    // one request at a time.
    char program[] = "pexu_ppdev_bridge", foreground[] = "-f", single[] = "-s", option[] = "-o",
         options[] = "fsname=pexu_ppdev_bridge,default_permissions";
    char *fuseArguments[] = {program, foreground, single, option, options, argv[1], nullptr};
    const int result = fuse_main(6, fuseArguments, &operations, nullptr);
    printClosingLines();
    return result;
}
