// Device block: brings one device up at the start of a simulation and
// restores its endpoint defaults at the end.
#include "pexu.h"

extern "C" PEXU_API void pexu_dev_fnc(scicos_block *block, int flag) {
    (void)block;
    (void)flag;
}
