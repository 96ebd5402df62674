/*
 * The interface of a port-access library, as the bus layer binds it at run
 * time: "Inp32" reads one byte from a 16-bit I/O address, "Out32" writes one,
 * and the optional "IsInpOutDriverOpen" says whether both can reach the port.
 * The optional "pexuport_discard_reads" does a run of reads whose values
 * nobody looks at (the waits of each bus cycle) in one call.
 *
 * Every backend of this project (the simulated bus, the Linux hardware
 * backend, test doubles) exports these names (of the optional ones, those
 * it has) with these types, so the core binds each of them the way it binds
 * the Windows DLL.
 */
#ifndef PEXU_PORT_ABI_H
#define PEXU_PORT_ABI_H

/* The Windows port-access DLL uses __stdcall on 32-bit x86; elsewhere there
 * is only one calling convention. */
#if defined(_WIN32) && defined(__i386__)
#  define PEXU_PORTCALL __stdcall
#else
#  define PEXU_PORTCALL
#endif

#if defined(_WIN32)
#  define PEXU_PORT_EXPORT __declspec(dllexport)
#else
#  define PEXU_PORT_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef short(PEXU_PORTCALL *PortReadFn)(short address);
typedef void(PEXU_PORTCALL *PortWriteFn)(short address, short value);
typedef int(PEXU_PORTCALL *DriverOpenFn)(void);
/* Optional: read address count times and drop the values, with exactly the
 * effect of count calls of the read function (none for count <= 0). A
 * library whose reads are the bus's timing (real hardware) leaves it out,
 * and the bus layer then reads one call at a time. */
typedef void(PEXU_PORTCALL *PortDiscardReadsFn)(short address, int count);
/* Optional: the library's own account of whether it can reach a port,
 * written into text; 0 when it can, non-zero on a problem. */
typedef int (*PortDiagnoseFn)(char *text, int size);

#ifdef __cplusplus
}
#endif

/* Exported symbol names, undecorated (32-bit DLLs link with --kill-at). */
#define PEXU_PORT_READ_SYMBOL "Inp32"
#define PEXU_PORT_WRITE_SYMBOL "Out32"
#define PEXU_PORT_DRIVER_OPEN_SYMBOL "IsInpOutDriverOpen"
#define PEXU_PORT_DIAGNOSE_SYMBOL "pexuport_diagnose"
#define PEXU_PORT_DISCARD_READS_SYMBOL "pexuport_discard_reads"

/* Environment variable naming the port-access library to bind instead of
 * the platform default. */
#define PEXU_PORT_LIBRARY_VARIABLE "PEXU_PORT_LIBRARY"

#endif /* PEXU_PORT_ABI_H */
