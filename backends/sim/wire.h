// The lines of the port and the frame as the simulated devices see them:
// the shared wire and protocol definitions, in the simulator's namespace.
#ifndef PEXUSIM_WIRE_H
#define PEXUSIM_WIRE_H

#include "bus_wire.h"

namespace pexusim {

using namespace pexu::wire;

} // namespace pexusim

#endif /* PEXUSIM_WIRE_H */
