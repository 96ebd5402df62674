// A host for test programs that link the core's objects: the blocks there
// find the plain C allocator through their host lookup, as they would find
// the host's scicos_malloc / scicos_free, and no console window.
#include "pexu_block.h"

#include <cstdlib>

namespace {

pexu::HostAllocator plainAllocator() { return {std::malloc, std::free}; }
pexu::HostConsole noConsoleWindow() { return {}; }

constexpr pexu::HostLookup kPlainHost = {plainAllocator, noConsoleWindow};

// Registered before main, so every block of the program sees it.
const bool registered = (pexu::replaceHostLookup(&kPlainHost), true);

} // namespace
