// A port-access library for the loading tests: answers status reads with a
// fixed idle level and counts its calls. Built in variants that leave out
// Out32, report the driver closed, throw a C++ exception out of its
// functions when told to (as a port library written in C++ might), or take
// the waiting reads in batches, so each binding check runs through the
// platform's real loader.
#include "port_abi.h"

#if defined(TEST_PORT_VARIANT_throwing)
#  include <stdexcept>
#endif

namespace {

#if defined(TEST_PORT_VARIANT_throwing)
bool throwing = false;
void throwWhenTold() {
    if (throwing) throw std::runtime_error("test port: told to throw");
}
#else
void throwWhenTold() {}
#endif

} // namespace

extern "C" {

static int writes = 0;
static int reads = 0;

PEXU_PORT_EXPORT short PEXU_PORTCALL Inp32(short) {
    throwWhenTold();
    ++reads;
    return 0x78; // status lines idle: every reply nibble reads 15
}

#if !defined(TEST_PORT_VARIANT_no_out32)
PEXU_PORT_EXPORT void PEXU_PORTCALL Out32(short, short) { ++writes; }
#endif

PEXU_PORT_EXPORT int PEXU_PORTCALL IsInpOutDriverOpen(void) {
    throwWhenTold();
#if defined(TEST_PORT_VARIANT_driver_closed)
    return 0;
#else
    return 1;
#endif
}

#if defined(TEST_PORT_VARIANT_batched)
static int batches = 0;
static int discarded = 0;
PEXU_PORT_EXPORT void PEXU_PORTCALL pexuport_discard_reads(short, int count) {
    ++batches;
    if (count > 0) discarded += count;
}
PEXU_PORT_EXPORT int test_port_batches(void) { return batches; }
PEXU_PORT_EXPORT int test_port_discarded(void) { return discarded; }
#endif

// Not part of the port interface: lets the tests see the traffic.
PEXU_PORT_EXPORT int test_port_writes(void) { return writes; }
PEXU_PORT_EXPORT int test_port_reads(void) { return reads; }
#if defined(TEST_PORT_VARIANT_throwing)
PEXU_PORT_EXPORT void test_port_throw(int on) { throwing = on != 0; }
#endif
}
