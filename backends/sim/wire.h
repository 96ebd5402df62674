// The lines of the port and the frame as the simulated devices see them:
// the shared wire and protocol definitions, in the simulator's namespace.
#pragma once

#include "bus_wire.h"

namespace pexusim {

using namespace pexu::wire;

} // namespace pexusim
