#include "bridge_port.h"

#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

namespace pexu_qemu {
namespace {

constexpr unsigned short kStatusOffset = 1;
// Data lines turned around with nothing driving them read high.
constexpr unsigned char kFloatingData = 0xFF;

} // namespace

BridgePort::BridgePort(unsigned short base, PortReadFn read, PortWriteFn write)
    : base_(base), read_(read), write_(write) {}

int BridgePort::writeByte(const void *argument, std::size_t size, unsigned char &into) {
    if (argument == nullptr || size < 1) return -EINVAL;
    std::memcpy(&into, argument, 1);
    return 0;
}

int BridgePort::readByte(unsigned char value, void *argument, std::size_t size) {
    if (argument == nullptr || size < 1) return -EINVAL;
    std::memcpy(argument, &value, 1);
    return 0;
}

int BridgePort::writeInt(const void *argument, std::size_t size, int &into) {
    if (argument == nullptr || size < sizeof into) return -EINVAL;
    std::memcpy(&into, argument, sizeof into);
    return 0;
}

int BridgePort::readInt(int value, void *argument, std::size_t size) {
    if (argument == nullptr || size < sizeof value) return -EINVAL;
    std::memcpy(argument, &value, sizeof value);
    return 0;
}

int BridgePort::request(unsigned int command, void *argument, std::size_t size) {
    // Requests are told apart by their number byte, as ppdev numbers them;
    // the size the caller encoded is checked against what is copied.
    if (_IOC_TYPE(command) != PP_IOCTL) return refuse();
    const unsigned number = _IOC_NR(command);
    switch (number) {
    case _IOC_NR(PPCLAIM): claimed_ = true; return counted(0);
    case _IOC_NR(PPRELEASE): claimed_ = false; return counted(0);
    case _IOC_NR(PPEXCL): return counted(0);
    default: break;
    }
    // As ppdev: every register request needs the port claimed first.
    if (!claimed_) return -EINVAL;
    return registerRequest(number, argument, size);
}

int BridgePort::registerRequest(unsigned number, void *argument, std::size_t size) {
    switch (number) {
    case _IOC_NR(PPWDATA): {
        const int result = writeByte(argument, size, data_);
        if (result != 0) return result;
        ++traffic_.dataWrites;
        write_(static_cast<short>(base_), data_);
        return 0;
    }
    case _IOC_NR(PPRSTATUS): {
        ++traffic_.statusReads;
        const short status = read_(static_cast<short>(base_ + kStatusOffset));
        return readByte(static_cast<unsigned char>(status), argument, size);
    }
    case _IOC_NR(PPRDATA): return counted(readByte(reverse_ ? kFloatingData : data_, argument, size));
    case _IOC_NR(PPWCONTROL): return counted(writeByte(argument, size, control_));
    case _IOC_NR(PPRCONTROL): return counted(readByte(control_, argument, size));
    case _IOC_NR(PPFCONTROL): {
        if (argument == nullptr || size < sizeof(ppdev_frob_struct)) return -EINVAL;
        ppdev_frob_struct frob{};
        std::memcpy(&frob, argument, sizeof frob);
        control_ = static_cast<unsigned char>((control_ & ~frob.mask) ^ frob.val);
        return counted(0);
    }
    case _IOC_NR(PPSETMODE): return counted(writeInt(argument, size, mode_));
    case _IOC_NR(PPGETMODE): return counted(readInt(mode_, argument, size));
    case _IOC_NR(PPDATADIR): return counted(writeInt(argument, size, reverse_));
    default: return refuse();
    }
}

int BridgePort::counted(int result) {
    ++traffic_.otherRequests;
    return result;
}

int BridgePort::refuse() {
    ++traffic_.refusedRequests;
    return -ENOTTY;
}

} // namespace pexu_qemu
