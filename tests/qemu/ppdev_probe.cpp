// pexu_ppdev_probe: asks a ppdev device node the kernel's questions one by
// one and prints each answer, so a test can compare what a real kernel
// says with what the backend expects of it.
//
//   pexu_ppdev_probe DEVICE STEP...
//
// Steps: open, excl (PPEXCL), claim (PPCLAIM), release (PPRELEASE),
// wdata=V (PPWDATA), rstatus (PPRSTATUS), close. Each prints one line,
// "STEP ok" (rstatus: "rstatus 0xNN") or "STEP ERRNONAME"; the run goes on
// after a failed step. Exit status 0 when every step succeeded, 1 otherwise.
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char *errnoName(int error) {
    switch (error) {
    case ENOENT: return "ENOENT";
    case ENXIO: return "ENXIO";
    case EINVAL: return "EINVAL";
    case EBUSY: return "EBUSY";
    case EACCES: return "EACCES";
    case ENODEV: return "ENODEV";
    case ENOTTY: return "ENOTTY";
    case EBADF: return "EBADF";
    case EIO: return "EIO";
    default: return "other";
    }
}

// One step on fd; false when the kernel refused it.
bool runStep(const char *device, const std::string &step, int &fd) {
    int result = -1;
    if (step == "open") {
        fd = ::open(device, O_RDWR);
        result = fd < 0 ? -1 : 0;
    } else if (step == "close") {
        result = ::close(fd);
        fd = -1;
    } else if (step == "excl") {
        result = ::ioctl(fd, PPEXCL);
    } else if (step == "claim") {
        result = ::ioctl(fd, PPCLAIM);
    } else if (step == "release") {
        result = ::ioctl(fd, PPRELEASE);
    } else if (step.rfind("wdata=", 0) == 0) {
        unsigned char value = static_cast<unsigned char>(std::strtoul(step.c_str() + 6, nullptr, 0));
        result = ::ioctl(fd, PPWDATA, &value);
    } else if (step == "rstatus") {
        unsigned char status = 0;
        result = ::ioctl(fd, PPRSTATUS, &status);
        if (result == 0) {
            std::printf("rstatus 0x%02x\n", status);
            return true;
        }
    } else {
        std::printf("%s unknown-step\n", step.c_str());
        return false;
    }
    if (result == 0) {
        std::printf("%s ok\n", step.c_str());
        return true;
    }
    std::printf("%s %s\n", step.c_str(), errnoName(errno));
    return false;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DEVICE STEP...\n", argv[0]);
        return 2;
    }
    int fd = -1;
    bool allOk = true;
    for (int i = 2; i < argc; ++i) allOk = runStep(argv[1], argv[i], fd) && allOk;
    std::fflush(stdout);
    return allOk ? 0 : 1;
}
