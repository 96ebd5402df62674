// Stands in for Scilab's LibScilab.dll in the Windows tests: supplies the
// block allocator libpexu.dll imports from it, and counts what the blocks
// take and give back so a test can see every record released.
#include <cstdlib>

#define STANDIN_EXPORT extern "C" __declspec(dllexport)

namespace {
int allocations = 0;
int releases = 0;
} // namespace

STANDIN_EXPORT void *scicos_malloc(std::size_t size) {
    void *p = std::malloc(size);
    if (p != nullptr) ++allocations;
    return p;
}

STANDIN_EXPORT void scicos_free(void *p) {
    if (p != nullptr) ++releases;
    std::free(p);
}

// Not part of the host's interface: what the tests read.
STANDIN_EXPORT int standin_allocations(void) { return allocations; }
STANDIN_EXPORT int standin_releases(void) { return releases; }
