// Endpoint block: exchanges one value per activation with one endpoint.
#include "pexu.h"

extern "C" PEXU_API void pexu_ep_fnc(scicos_block *block, int flag) {
    (void)block;
    (void)flag;
}
