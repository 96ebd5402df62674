// libpexu takes its blocks' memory from the simulation host, which supplies
// scicos_malloc and scicos_free when it loads the library. This program
// runs no blocks, but the library's references must still resolve when the
// program starts, so it supplies the plain C allocator in the host's place.
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) void *scicos_malloc(std::size_t size) {
    return std::malloc(size);
}

extern "C" __attribute__((visibility("default"))) void scicos_free(void *block) { std::free(block); }
