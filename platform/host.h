/*
 * The host's own functions the blocks call: the allocator of their records
 * and the console print of Scilab's console window. Found at run time among
 * what the host process has loaded already, never by loading anything, so
 * that a program without a host links and runs (its blocks stay inert) and
 * a host finds them whatever the order in which it loaded its libraries.
 * Each platform fills one table (host_posix.cpp, host_windows.cpp).
 */
#ifndef PEXU_HOST_H
#define PEXU_HOST_H

#include <cstddef>

namespace pexu {

/* scicos_malloc / scicos_free, both from one place; null when not found. */
struct HostAllocator {
    void *(*allocate)(std::size_t size);
    void (*release)(void *record);
};

/* sciprint and getScilabMode; each null when not found. */
struct HostConsole {
    void (*print)(const char *format, ...);
    int (*mode)(void);
};

/* getScilabMode's value when the console window is not standard output. */
constexpr int kHostModeGui = 2;

struct HostLookup {
    HostAllocator (*allocator)();
    HostConsole (*console)();
};

/* The table of the platform this library was built for. */
const HostLookup &platformHostLookup();

} // namespace pexu

#endif /* PEXU_HOST_H */
