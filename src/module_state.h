/*
 * The bus layer's module state (see "Module state of the bus layer" in
 * pexu.h), for the library's own C++ sources and for tests linked with the
 * library's objects. Internal: never installed.
 */
#ifndef PEXU_MODULE_STATE_H
#define PEXU_MODULE_STATE_H

#include "port_abi.h"

namespace pexu {
extern int open;
extern void *hLib;
extern PortReadFn inp32;
extern PortWriteFn oup32;
} // namespace pexu

#endif /* PEXU_MODULE_STATE_H */
