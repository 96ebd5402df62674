/*
 * libpexurec: a port-access library that records. Bound like any port
 * library (PEXU_PORT_LIBRARY names it), it binds the real one in turn, by
 * the rules libpexu binds by, from its own variable, passes every Inp32 and
 * Out32 through unchanged and in order, and writes each access (direction,
 * the byte, the time since the recording started) for the file a variable
 * names: a few bytes per access into FILE.pexurec while it runs, turned
 * into FILE, a Value Change Dump of the port's lines (the wires of the
 * simulated bus's trace, one time step per access), when it ends
 * (docs/recording-format.md).
 *
 * Exported: Inp32, Out32, IsInpOutDriverOpen (abi/port_abi.h) and
 * pexuport_diagnose, its account of the recording and of what it wraps,
 * which PEXU_DescribeBinding, pexu doctor and pexu_check() show.
 */
#ifndef PEXUREC_H
#define PEXUREC_H

/* The file to record to. Unset or empty: the recorder reports its driver
 * closed and libpexu does not bind it. */
#define PEXUREC_FILE_VARIABLE "PEXU_RECORD_FILE"

/* The port library the recorder wraps; unset or empty: the platform's
 * default port library, looked for as libpexu looks for it. */
#define PEXUREC_PORT_LIBRARY_VARIABLE "PEXU_RECORD_PORT_LIBRARY"

/* "1": record over a file that holds something else than a recording
 * (refused otherwise). */
#define PEXUREC_OVERWRITE_VARIABLE "PEXU_RECORD_OVERWRITE"

/* Written by the recorder when it is unloaded, read when it is loaded again
 * in the same process: a binding that follows a release (the device
 * block's ending pass) continues the recording instead of starting a new
 * one. Removing it makes the next binding start the file afresh. */
#define PEXUREC_SESSION_VARIABLE "PEXU_RECORD_SESSION"

#endif /* PEXUREC_H */
