/*
 * pexusim: a simulated nibble bus behind the port-access interface.
 *
 * libpexusim exports Inp32, Out32, IsInpOutDriverOpen and the optional
 * pexuport_diagnose and pexuport_discard_reads (see abi/port_abi.h), so
 * the bus core binds it through PEXU_PORT_LIBRARY exactly as it binds real
 * hardware, and PEXU_DescribeBinding shows why a refused bus description
 * keeps it unbound. It models the wire: it decodes each data-register
 * write, lets the devices of its configured bus act on the clock's falling
 * edges, and answers status-register reads with the lines the addressed
 * device drives.
 *
 * This header declares the simulator's own functions, for tests and tools
 * that reach into a loaded simulator (look them up by name in the handle the
 * core bound, or link libpexusim directly). All are plain C.
 *
 * Environment, read when the simulator first acts and at pexusim_reload():
 *   PEXU_SIM_CONFIG   bus description file; unset or empty: the built-in bus
 *   PEXU_SIM_REPLAY   a recording (Value Change Dump) to replay as the bus,
 *                     instead of the description's devices ("replay = FILE"
 *                     in the description does the same)
 *   PEXU_SIM_TRACE    Value Change Dump file of the data and status lines
 *   PEXU_SIM_SUMMARY  non-empty and not "0": print the frame summary line on
 *                     standard error when the simulator is unloaded
 */
#ifndef PEXUSIM_H
#define PEXUSIM_H

#if defined(_WIN32)
#  if defined(PEXUSIM_BUILDING_LIBRARY)
#    define PEXUSIM_API __declspec(dllexport)
#  else
#    define PEXUSIM_API __declspec(dllimport)
#  endif
#else
#  define PEXUSIM_API __attribute__((visibility("default")))
#endif

#define PEXUSIM_CONFIG_VARIABLE "PEXU_SIM_CONFIG"
#define PEXUSIM_REPLAY_VARIABLE "PEXU_SIM_REPLAY"
#define PEXUSIM_TRACE_VARIABLE "PEXU_SIM_TRACE"
#define PEXUSIM_SUMMARY_VARIABLE "PEXU_SIM_SUMMARY"

/* What pexusim_counter() counts since the bus was (re)loaded. A frame is
 * counted when the cycle that carries the device's check nibble ends; it is
 * good when the check the host will sample equals the check nibble the host
 * sent, and a check failure otherwise. */
enum pexusim_counter_kind {
    PEXUSIM_PORT_ACCESSES = 0,    /* every Inp32 and Out32 call, any address */
    PEXUSIM_FRAMES = 1,           /* frames run to their check cycle */
    PEXUSIM_GOOD_FRAMES = 2,      /* frames the host accepts */
    PEXUSIM_CHECK_FAILURES = 3,   /* frames the host rejects */
    PEXUSIM_CORRUPTED_FRAMES = 4, /* frames with any sampled reply nibble
                                     differing from what the device meant */
    PEXUSIM_UNSEEN_ERRORS = 5     /* corrupted frames whose error pattern the
                                   check nibble cannot see: the value nibbles
                                   are wrong and the check's error equals the
                                   exclusive or of their errors */
};

/* What pexusim_replay_state() says of a replay. */
enum pexusim_replay_state_kind {
    PEXUSIM_REPLAY_OFF = -1,     /* the bus is no replay */
    PEXUSIM_REPLAY_MATCHING = 0, /* every access so far as recorded; the
                                    recording goes on */
    PEXUSIM_REPLAY_MATCHED = 1,  /* every access as recorded, to its end */
    PEXUSIM_REPLAY_DIVERGED = 2  /* the host went another way */
};

#ifdef __cplusplus
extern "C" {
#endif

/**
 * Read the configuration again (PEXU_SIM_CONFIG or the built-in bus), reset
 * every device, every counter and the trace file, and start a replay from
 * the beginning of its recording.
 *
 * @return 1 when the bus is usable, 0 when the configuration (or the trace
 *         file) was refused; every error is printed on standard error as
 *         "file:line: reason" and the port then reads idle.
 */
PEXUSIM_API int pexusim_reload(void);

/**
 * Parse a bus description without applying it.
 *
 * @param path    File to check; NULL checks the built-in bus.
 * @param report  Receives the error lines ("file:line: reason\n" each),
 *                NUL-terminated and cut to size - 1 bytes; may be NULL.
 * @param size    Size of report in bytes.
 * @return The number of errors, 0 for a valid description.
 */
PEXUSIM_API int pexusim_check_config(const char *path, char *report, int size);

/**
 * The built-in bus used when PEXU_SIM_CONFIG is unset, as description text.
 */
PEXUSIM_API const char *pexusim_default_config(void);

/**
 * One line of frame counts, e.g.
 * "pexusim: 12 frames, 11 good, 1 check failures, 0 unseen errors, 311 port accesses".
 *
 * @param out   Receives the line (no line end), NUL-terminated, cut to
 *              size - 1 bytes; may be NULL to learn the length.
 * @param size  Size of out in bytes.
 * @return The length of the whole line.
 */
PEXUSIM_API int pexusim_summary(char *out, int size);

/**
 * @param which  One of enum pexusim_counter_kind.
 * @return The count since the last (re)load, or -1 for an unknown kind.
 */
PEXUSIM_API long long pexusim_counter(int which);

/**
 * @return The base port address the simulator answers on (data register;
 *         status register at base + 1), or -1 while the bus is refused.
 */
PEXUSIM_API int pexusim_port(void);

/**
 * A device's configuration register, as the handshake left it.
 *
 * @param cs       Chip-select line 1, 2 or 3.
 * @param device   Device address 0 to 15.
 * @param address  Register 0 to 255.
 * @return The register's value 0 to 255, or -1 when there is no such device
 *         or register.
 */
PEXUSIM_API int pexusim_config_register(int cs, int device, int address);

/**
 * The 16-bit value a device meant to send in its most recent frame (what it
 * presented as r3..r0 before any fault acted on the lines).
 *
 * @return 0 to 65535, or -1 when there is no such device or it has not been
 *         addressed since the (re)load.
 */
PEXUSIM_API int pexusim_last_reply(int cs, int device);

/**
 * How a replay stands (PEXU_SIM_REPLAY, or "replay = FILE" in the
 * description). Across the simulator's unloading within one process the
 * replay goes on where it stopped; a binding that finds it matched to the
 * end starts it over.
 *
 * @param access  Receives the port access (counted from 1 since the replay
 *                began) of the first divergence, 0 when there is none; may
 *                be NULL.
 * @param frame   Receives the recording's frame (counted from 1) in which
 *                it came, 0 when none; may be NULL.
 * @return One of enum pexusim_replay_state_kind.
 */
PEXUSIM_API int pexusim_replay_state(long long *access, long long *frame);

#ifdef __cplusplus
}
#endif

#endif /* PEXUSIM_H */
