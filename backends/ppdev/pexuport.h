/*
 * libpexuport: the port-access library libpexu binds by default on Linux.
 *
 * It exports the three port functions every port-access library of this
 * project has (see port_abi.h): Inp32 reads the status register of a
 * parallel port, Out32 writes its data register, IsInpOutDriverOpen says
 * whether any parallel port can be reached. It reaches the port through
 * ppdev (/dev/parportN), picking the port whose base address, as the kernel
 * lists it, is the address used: address "port" is the data register,
 * "port + 1" the status register, and any other address is refused without
 * touching the hardware. The environment variable PEXU_PARPORT_DEVICE names
 * a device node to use instead (for the first base address given).
 *
 * This header adds what a command-line tool needs on top: a diagnosis.
 */
#ifndef PEXUPORT_H
#define PEXUPORT_H

#include "port_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Read the status register of the port whose base address is address - 1,
 * as the register holds it (BUSY not inverted). The port is found and
 * claimed on first use and kept until the library is unloaded.
 *
 * @return The raw status byte (0 to 255); 0x78, what a port with nothing
 *         attached reads, when the port cannot be reached or address is no
 *         port's status register.
 */
PEXU_PORT_EXPORT short PEXU_PORTCALL Inp32(short address);

/**
 * Write the low byte of value to the data register of the port whose base
 * address is address. Does nothing when the port cannot be reached or
 * address is no port's data register.
 */
PEXU_PORT_EXPORT void PEXU_PORTCALL Out32(short address, short value);

/**
 * Whether any parallel port can be reached at all: ppdev is loaded and a
 * listed port's device node opens (or the named device opens), or, without
 * ppdev, direct port I/O may reach a listed port. Which port is used is
 * settled by the first Inp32 / Out32 address.
 *
 * @return 1 when a port can be reached, 0 otherwise.
 */
PEXU_PORT_EXPORT int PEXU_PORTCALL IsInpOutDriverOpen(void);

/**
 * Describe, for a person, whether and how a parallel port can be reached:
 * the ports the kernel lists with their base addresses and device nodes,
 * whether ppdev is loaded, and for each port either how it is reached or the
 * problem with its reason and fix (driver not loaded, no device node,
 * permission denied and the group to join, port busy with another driver).
 * Ports are checked by opening and claiming them, then letting go; a port
 * this process already uses is reported as in use.
 *
 * @param text  Receives the lines, NUL-terminated, cut to size - 1 bytes;
 *              may be null (nothing is written).
 * @param size  Size of text in bytes; 0 or less writes nothing.
 * @return 0 when some parallel port can be reached, 1 otherwise.
 */
PEXU_PORT_EXPORT int pexuport_diagnose(char *text, int size);

#ifdef __cplusplus
}
#endif

#endif /* PEXUPORT_H */
