// The host's functions on ELF platforms: the global symbol scope of the
// process, which holds what the host loaded with its program or with
// RTLD_GLOBAL at the moment of the lookup (Scilab loads its Scicos library
// only when a diagram first needs it, possibly after linking libpexu).
#include "host.h"

#include <dlfcn.h>

namespace pexu {
namespace {

template <typename Function>
Function globalSymbol(const char *name) {
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

HostAllocator allocator() {
    HostAllocator found{globalSymbol<decltype(HostAllocator::allocate)>("scicos_malloc"),
                        globalSymbol<decltype(HostAllocator::release)>("scicos_free")};
    if (found.allocate == nullptr || found.release == nullptr) return HostAllocator{};
    return found;
}

// sciprint lives in libscilab-cli.so, getScilabMode in libsciast.so.
HostConsole console() {
    return HostConsole{globalSymbol<decltype(HostConsole::print)>("sciprint"),
                       globalSymbol<decltype(HostConsole::mode)>("getScilabMode")};
}

constexpr HostLookup kPosixHostLookup = {allocator, console};

} // namespace

const HostLookup &platformHostLookup() { return kPosixHostLookup; }

} // namespace pexu
