/* The benchmark's reference computational function: a type-4 block with
 * the endpoint block's interface that does nothing at any flag. Diagrams
 * that put it where PEXU_EP's computational function was show what the
 * host itself costs per activation of such a block. */
#include <scicos_block4.h>

void pexu_noop_fnc(scicos_block *block, int flag) {
    (void)block;
    (void)flag;
}
