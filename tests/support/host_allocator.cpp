// The host supplies the block allocator at load time; tests of the bus and
// settings layers that link the core's objects get the plain C allocator.
#include <cstdlib>

extern "C" void *scicos_malloc(std::size_t size) { return std::malloc(size); }
extern "C" void scicos_free(void *p) { std::free(p); }
