// The host's functions on Windows: looked up in the host's modules that are
// already loaded in the process (GetModuleHandleA never loads one), so no
// Scilab DLL is in libpexu.dll's import table, static or delay-loaded, and
// no missing DLL or function can raise an exception in a block.
#include "host.h"

#include <windows.h>

namespace pexu {
namespace {

// Where Windows Scilab builds export the allocator (Scicos_Export.def,
// scicos-cli_Export.def): scicos.dll in the GUI and NW modes, scicos-cli.dll
// in NWNI mode; LibScilab.dll for the oldest hosts. The first module that
// exports both functions is taken: a pair from two modules would free with
// another heap than it allocated from.
constexpr const char *kAllocatorModules[] = {"scicos.dll", "scicos-cli.dll", "LibScilab.dll"};
// sciprint is exported by output_stream.dll, getScilabMode by ast.dll.
constexpr const char *kPrintModule = "output_stream.dll";
constexpr const char *kModeModule = "ast.dll";

template <typename Function>
Function loadedFunction(const char *module, const char *name) {
    const HMODULE handle = GetModuleHandleA(module);
    if (handle == nullptr) return nullptr;
    // Through void *: FARPROC has no parameters and converting it straight
    // to another function type draws a warning.
    return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(handle, name)));
}

HostAllocator allocator() {
    for (const char *module : kAllocatorModules) {
        HostAllocator found{loadedFunction<decltype(HostAllocator::allocate)>(module, "scicos_malloc"),
                            loadedFunction<decltype(HostAllocator::release)>(module, "scicos_free")};
        if (found.allocate != nullptr && found.release != nullptr) return found;
    }
    return HostAllocator{};
}

HostConsole console() {
    return HostConsole{loadedFunction<decltype(HostConsole::print)>(kPrintModule, "sciprint"),
                       loadedFunction<decltype(HostConsole::mode)>(kModeModule, "getScilabMode")};
}

constexpr HostLookup kWindowsHostLookup = {allocator, console};

} // namespace

const HostLookup &platformHostLookup() { return kWindowsHostLookup; }

} // namespace pexu
