/*
 * A program built against an installed libpexu, once through pkg-config and
 * once through find_package(pexu): binds the port library named by
 * PEXU_PORT_LIBRARY (the simulated bus), writes 4660 to the built-in bus's
 * register endpoint 2 and reads it back through its loopback endpoint 3.
 * Prints what it read; exits 0 only when that is the value written.
 */
#include <pexu.h>

#include <stdio.h>

int main(void) {
    const int port = 888, cs = 1, device = 1, speedfactor = 10, pausefactor = 50;
    const int value = 4660;
    if (!PEXU_Init(port)) {
        fprintf(stderr, "loopback_client: no port library bound\n");
        return 1;
    }
    const int written = PEXU_Transaction(port, cs, device, 2, value, speedfactor, pausefactor);
    const int read = PEXU_Transaction(port, cs, device, 3, 0, speedfactor, pausefactor);
    PEXU_Close();
    printf("endpoint 3 reads %d\n", read);
    return written >= 0 && read == value ? 0 : 1;
}
