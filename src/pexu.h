/*
 * libpexu: Scicos blocks and bus functions for small I/O devices on a
 * PC parallel port, driven through a clocked nibble bus.
 *
 * This is the library's one public header. Every function declared here is
 * exported with plain C linkage and the calling convention of the platform's
 * C compiler (cdecl on 32-bit Windows), taking and returning ints.
 *
 * Bus vocabulary used below:
 *   port         parallel port base address: data register at port,
 *                status register at port + 1 (low 16 bits of each travel)
 *   cs           chip-select line 1, 2 or 3; any other value selects none
 *   device       4-bit device address (higher bits ignored)
 *   endpoint     4-bit endpoint number (higher bits ignored)
 *   value        16-bit value (higher bits ignored)
 *   speedfactor  status-register reads before sampling each addressed cycle
 *   pausefactor  status-register reads in the closing deselect cycle
 *
 * Define PEXU_NO_SCICOS before including this header to leave out the two
 * computational functions (and with them the need for Scilab's
 * scicos_block4.h) in programs that only use the bus and settings functions.
 * On Windows include <windows.h> before this header: scicos_block4.h
 * defines a GetState() macro that breaks the COM declarations <windows.h>
 * pulls in after it.
 */
#ifndef PEXU_H
#define PEXU_H

#if defined(_WIN32)
#  if defined(PEXU_BUILDING_LIBRARY)
#    define PEXU_API __declspec(dllexport)
#  else
#    define PEXU_API __declspec(dllimport)
#  endif
#else
#  define PEXU_API __attribute__((visibility("default")))
#endif

#ifndef PEXU_NO_SCICOS
#  include <scicos_block4.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Port binding and bus cycle
 * ------------------------------------------------------------------------ */

/**
 * Bind the port-access library if it is not bound yet.
 *
 * The library is "inpout32.dll" on 32-bit Windows, "inpoutx64.dll" on 64-bit
 * Windows and "libpexuport.so" on POSIX, looked up beside libpexu first (on
 * Windows then in the application's folder, System32 and added folders,
 * never the current folder); a non-empty environment variable
 * PEXU_PORT_LIBRARY names another one (a file name, looked up the same way,
 * or a path, which loads exactly that file). Binding succeeds when the library loads, exports "Inp32"
 * and "Out32", and its "IsInpOutDriverOpen", where it has one, reports the
 * driver open. The call that binds performs one idle cycle on the port
 * (data register 0x00, one status read). While bound the call does nothing.
 *
 * @param port  Parallel port base address for the idle cycle.
 * @return 1 when the port library is bound after the call, 0 otherwise.
 *
 * @since 0.1.0
 */
PEXU_API int PEXU_Init(int port);

/**
 * Release the port-access library if it is bound; no effect otherwise.
 * A close followed by an init always yields a freshly bound library.
 *
 * @since 0.1.0
 */
PEXU_API void PEXU_Close(void);

/**
 * Report the binding state (the module state "open" of the bus layer).
 *
 * On Linux that state is not exported under its own name, because a data
 * symbol called "open" would collide with the C library's open(); this is
 * how callers and tests read it there. On Windows it reads the same value
 * as the exported variable "open" (see the module state below).
 *
 * @return 1 while the port library is bound and both port functions are
 *         resolved, 0 otherwise.
 *
 * @since 0.1.0
 */
PEXU_API int PEXU_IsOpen(void);

/**
 * Describe the binding PEXU_Init would make, without changing it: where the
 * port-access library is looked for (PEXU_PORT_LIBRARY or the platform
 * default), each candidate tried in order with the loader's own reason when
 * it does not load, and for the first that loads its port functions, its
 * driver check and, where the library exports "pexuport_diagnose", its own
 * diagnosis. The text is plain lines ending in a newline: a first line
 * "port library: ...", indented "candidate N: ..." lines, then
 * "result: candidate N binds" or "result: no binding: <reason>", then
 * "bound now: yes" or "bound now: no". Control characters in a name, a
 * path or a message appear as \xHH (a newline as \x0a), so every entry
 * stays on its line.
 *
 * Loads and releases the candidates, so a library with side effects on
 * loading shows them; the current binding, if any, stays as it is.
 *
 * Programs that act on the report read it as data (PEXU_BindingReport)
 * rather than parse this text, which is worded for people.
 *
 * @param text  Buffer for the NUL-terminated text; may be null.
 * @param size  Size of text in bytes; the text is cut to size - 1 bytes.
 * @return 1 when PEXU_Init would bind a library now, 0 otherwise.
 * @since 0.1.0
 */
PEXU_API int PEXU_DescribeBinding(char *text, int size);

/* The facts of PEXU_BindingReport, by index. "The library" is the last
 * candidate tried when it loads: the one a binding takes. */
#define PEXU_BINDING_OUTCOME 0         /* PEXU_BINDING_BINDS ... _UNREPORTED below */
#define PEXU_BINDING_NAMED 1           /* 1: PEXU_PORT_LIBRARY names the library; 0: the default */
#define PEXU_BINDING_CANDIDATES 2      /* candidates tried, up to the first that loads */
#define PEXU_BINDING_LOADS 3           /* 1 when the last candidate tried loads */
#define PEXU_BINDING_READ 4            /* 1 when the library exports "Inp32" */
#define PEXU_BINDING_WRITE 5           /* 1 when it exports "Out32" */
#define PEXU_BINDING_DRIVER 6          /* its "IsInpOutDriverOpen": PEXU_DRIVER_... below */
#define PEXU_BINDING_DIAGNOSIS 7       /* its own diagnosis: -1 none, 0 no problem, 1 a problem */
#define PEXU_BINDING_DIAGNOSIS_LINES 8 /* lines of that diagnosis */
#define PEXU_BINDING_BOUND_NOW 9       /* 1 while libpexu holds a binding */
#define PEXU_BINDING_ENTRIES_SIZE 10   /* bytes the entries take, NUL included */
#define PEXU_BINDING_TEXT_SIZE 11      /* bytes the text takes, NUL included */
#define PEXU_BINDING_FACTS 12

#define PEXU_BINDING_BINDS 0      /* the library binds */
#define PEXU_BINDING_UNUSABLE 1   /* it lacks a port function or reports its driver closed */
#define PEXU_BINDING_NONE_LOADS 2 /* no candidate loads */
#define PEXU_BINDING_UNREPORTED 3 /* the report could not be made (out of memory) */

#define PEXU_DRIVER_NOT_EXPORTED 0
#define PEXU_DRIVER_OPEN 1
#define PEXU_DRIVER_CLOSED 2

/**
 * The binding report as data: the facts and entries of one description of
 * the binding, and the same description as PEXU_DescribeBinding's text, so
 * a program that reasons about the binding and shows it loads the
 * candidates once.
 *
 * The entries are the report's texts, one a line, each as the text shows
 * it (control characters as \xHH, so no entry holds a line break):
 *   - the library looked for: "libpexusim.so, named by PEXU_PORT_LIBRARY"
 *     or "the platform default (PEXU_PORT_LIBRARY unset)";
 *   - for each candidate tried, two lines: its name, then the loader's
 *     reason when it does not load, or the file it loads from (empty when
 *     the loader cannot tell);
 *   - when the last loads, what it offers ("Inp32 found, Out32 missing,
 *     IsInpOutDriverOpen not exported (optional)"), then each line of its
 *     own diagnosis;
 *   - the result: "candidate 2 binds", "no binding: no candidate loads".
 *
 * @param facts        Receives the first count facts (indexes above); may
 *                     be null.
 * @param count        How many facts the caller takes (PEXU_BINDING_FACTS).
 * @param entries      Buffer for the NUL-terminated entries; may be null.
 * @param entriesSize  Its size; the entries are cut to entriesSize - 1
 *                     bytes (PEXU_BINDING_ENTRIES_SIZE says how many it
 *                     needs).
 * @param text         Buffer for PEXU_DescribeBinding's text; may be null.
 * @param textSize     Its size, as for the entries.
 * @return 1 when PEXU_Init would bind a library now, 0 otherwise.
 *
 * @since 0.1.0
 */
PEXU_API int PEXU_BindingReport(int *facts, int count, char *entries, int entriesSize, char *text,
                                int textSize);

/**
 * Run one bus cycle: present chip select and nibble on the data register,
 * pulse the clock if asked (chip select and nibble stay put across its
 * falling edge), read the status register delay times, then sample it once.
 * Where the port library exports "pexuport_discard_reads" (see
 * abi/port_abi.h), the delay reads are one call of it; otherwise, and
 * always for the sample, they are calls of its "Inp32". Every transaction
 * is made of these cycles.
 *
 * While the port library is not bound the port is not touched and the
 * result is 0.
 *
 * @param port    Parallel port base address.
 * @param nibble  Nibble to send; only bits 0-3 are used.
 * @param cs      Chip-select line 1, 2 or 3; any other value selects none.
 * @param clock   Non-zero pulses the clock.
 * @param delay   Status reads before the sample; 0 or less means none.
 * @return The received nibble, 0 to 15.
 *
 * @since 0.1.0
 */
PEXU_API int PEXU_ReadWrite(int port, int nibble, int cs, int clock, int delay);

/* ------------------------------------------------------------------------
 * Framed transaction, configuration handshake, presence probe
 * ------------------------------------------------------------------------ */

/**
 * Exchange one 16-bit value with one endpoint of one device in a frame
 * protected by a check nibble; a frame whose check fails is sent again,
 * three attempts in all.
 *
 * @return The 16-bit value the device sent (0 to 65535; 65535 is a valid
 *         reading), or -1 when the port library is not bound or all three
 *         attempts failed.
 *
 * @since 0.1.0
 */
PEXU_API int PEXU_Transaction(int port, int cs, int device, int endpoint, int value, int speedfactor,
                              int pausefactor);

/**
 * Write one 8-bit configuration register of a device through the handshake
 * on endpoints 0 (commands) and 1 (status): wait for ready, send the command
 * word (address in the high byte, value in the low byte), wait for the
 * acknowledgement that repeats the address. Each wait gives up after 10000
 * readings. A failed reading (-1) is neither ready nor an acknowledgement,
 * also for address 255, whose acknowledgement shares -1's high byte.
 *
 * @param address  Configuration address; only its low byte travels.
 * @param value    Configuration value; only its low byte travels.
 * @return The device's reply byte (0 to 255), or -1 when the port library is
 *         not bound, the device never became ready or never acknowledged.
 *
 * @since 0.1.0
 */
PEXU_API int PEXU_ConfigTransaction(int port, int cs, int device, int address, int value, int speedfactor,
                                    int pausefactor);

/**
 * Probe whether a device answers on its address: three transactions to its
 * echo endpoint 15 with fixed timing (speedfactor 10, pausefactor 50), which
 * must return the two test patterns written before them. Leaves the echo
 * register holding 0.
 *
 * @return 0 when the device answers, -1 otherwise (also while unbound).
 *
 * @since 0.1.0
 */
PEXU_API int PEXU_DeviceExists(int port, int cs, int device);

/* ------------------------------------------------------------------------
 * Settings file
 * ------------------------------------------------------------------------ */

/**
 * Read one integer key from a settings file of key=value lines.
 *
 * A line starting with "#" is a comment. An entry is the key in the first
 * column, a run of spaces, a run of "=", a run of spaces (each possibly
 * empty, but the key must be followed by a space or "="), then the value up
 * to the line end. Only the first 254 characters of a line are examined:
 * the rest of a longer line, a comment's too, is skipped to its line end
 * (line feed). The last entry for the key that carries a value wins. The
 * value converts like atoi(): leading white space, an optional sign,
 * decimal digits up to the first other character, 0 when there are none.
 * A value beyond the int range gives INT_MAX or
 * INT_MIN (the nearest int), where atoi() would be undefined.
 *
 * Only a regular file (or a link to one) is read: a FIFO, a device or a
 * folder counts as no file, so a settings file that is a named pipe or a
 * link to /dev/zero cannot block or hold the caller.
 *
 * @param path      File to read; NULL, unreadable or not a regular file
 *                  gives the fallback.
 * @param key       Key to look for, compared byte for byte.
 * @param fallback  Result when the file or the key is missing.
 * @return The key's value, or fallback. Nothing is printed.
 *
 * @since 0.1.0
 */
PEXU_API int PEXU_ReadConfigFile_Int(const char *path, const char *key, int fallback);

/**
 * Read several keys of a settings file in one pass, by the rules of
 * PEXU_ReadConfigFile_Int, telling a key the file has from one it has not.
 *
 * @param path     The settings file; only a regular file is read.
 * @param keys     count keys (a null entry is never found).
 * @param values   Receives each found key's value (untouched where not found).
 * @param present  Receives 1 for each key the file has an entry for, else 0.
 * @return 1 when the file was read, 0 when it cannot be (no key found).
 *
 * @since 0.1.0
 */
PEXU_API int PEXU_ReadConfigFile_Keys(const char *path, const char *const *keys, int count, int *values,
                                      int *present);

/**
 * Create or truncate a settings file and write the four link settings as
 * the lines pexu_port<suffix>=<port>, pexu_cs<suffix>=<cs>,
 * pexu_speedfactor<suffix>=<speedfactor> and
 * pexu_pausefactor<suffix>=<pausefactor>, in text mode. An unwritable path
 * writes nothing and prints nothing.
 *
 * Only a regular file is written, and a symbolic link at path is never
 * followed: a link (to anything), a FIFO, a device or a folder counts as
 * an unwritable path, so a link planted in a shared folder cannot make the
 * caller overwrite another file, and a FIFO cannot block it.
 *
 * @param path    File to write.
 * @param suffix  Text appended to each key (NULL is taken as "").
 *
 * @since 0.1.0
 */
PEXU_API void PEXU_WriteConfigFile(const char *path, const char *suffix, int port, int cs, int speedfactor,
                                   int pausefactor);

/* ------------------------------------------------------------------------
 * Simulation state
 * ------------------------------------------------------------------------ */

/**
 * Count the PEXU blocks of a simulation that have started (flag 4) and not
 * ended yet (flag 5): non-zero while a simulation with PEXU blocks runs.
 * Other callers of the bus functions in the host use it to keep off the
 * port a running simulation uses.
 *
 * @return The number of such blocks, 0 between simulations.
 * @since 0.1.0
 */
PEXU_API int PEXU_RunningBlocks(void);

/* ------------------------------------------------------------------------
 * Pacer: steps on a wall-clock schedule
 * ------------------------------------------------------------------------ */

/** Overrun policies of a pacer: after a step that started after the next
 * step's deadline, skip to the next deadline still ahead, or take every
 * step, the late ones without waiting. */
#define PEXU_PACE_SKIP 0
#define PEXU_PACE_CATCH_UP 1

/** Seconds of spinning before each deadline that cover the usual lateness
 * of a sleep on Linux with the timer slack lowered (about 20 us, p99 25 to
 * 45 us, measured); the real-time block's default. */
#define PEXU_PACE_DEFAULT_MARGIN 50e-6

/** A running pacer (opaque). */
typedef struct PEXU_Pacer PEXU_Pacer;

/**
 * Start a pacer whose step k is due k * period seconds after now, on a
 * monotonic clock: each deadline counts from the start, so the steps do not
 * drift. The wait to a deadline sleeps until margin seconds before it and
 * spins the rest; while the pacer runs, the system's timer is made as fine
 * as it allows (restored by PEXU_PacerEnd). The real-time block uses the
 * same pacer.
 *
 * @param period  Seconds between steps, more than 0.
 * @param margin  Seconds of spinning before each deadline, 0 or more.
 * @param policy  PEXU_PACE_SKIP or PEXU_PACE_CATCH_UP.
 * @return The pacer, or null for a value outside its range or no memory.
 * @since 0.1.0
 */
PEXU_API PEXU_Pacer *PEXU_PacerStart(double period, double margin, int policy);

/**
 * Wait for the next step, but not past until.
 *
 * @param until     Seconds since the start to wait at most; below 0: no limit.
 * @param step      Receives the step's number (from 0), when not null.
 * @param lateness  Receives the seconds after its deadline that the wait
 *                  ended, when not null.
 * @return 1 when the step is due (now), 0 when until came first, -1 for a
 *         null pacer.
 * @since 0.1.0
 */
PEXU_API int PEXU_PacerWait(PEXU_Pacer *pacer, double until, long long *step, double *lateness);

/**
 * Seconds since the pacer started, on its clock; 0 for a null pacer.
 * @since 0.1.0
 */
PEXU_API double PEXU_PacerSeconds(const PEXU_Pacer *pacer);

/**
 * Steps that started after the next step's deadline so far; 0 for a null
 * pacer.
 * @since 0.1.0
 */
PEXU_API long long PEXU_PacerOverruns(const PEXU_Pacer *pacer);

/**
 * Stop a pacer: the system's timer as it was, the pacer freed. Null does
 * nothing.
 * @since 0.1.0
 */
PEXU_API void PEXU_PacerEnd(PEXU_Pacer *pacer);

/* ------------------------------------------------------------------------
 * Scicos computational functions (interface type 4)
 * ------------------------------------------------------------------------ */

#ifndef PEXU_NO_SCICOS
/**
 * Device block: at initialisation (flag 4) resolves the link settings, binds
 * the port, sends the device its DTN, endpoint defaults and settings; at
 * ending (flag 5) writes the endpoint defaults again and releases the port.
 * Other flags do nothing. Reports each stage on standard output.
 *
 * @since 0.1.0
 */
PEXU_API void pexu_dev_fnc(scicos_block *block, int flag);

/**
 * Endpoint block: exchanges one value per activation with one endpoint,
 * sending its input at state updates (flag 2, direction 1) or reading the
 * endpoint into its output at output updates (flag 1, direction 0).
 *
 * @since 0.1.0
 */
PEXU_API void pexu_ep_fnc(scicos_block *block, int flag);

/**
 * Real-time clock block: an event source whose events fire no earlier than
 * their wall-clock time, on the library's pacer. At each activation
 * (flag 1 or 3) it waits for the step's deadline, gives the step's lateness
 * and the overrun count on its two outputs and schedules its next event;
 * at ending (flag 5) it prints one line of how well the run kept time.
 * @since 0.1.0
 */
PEXU_API void pexu_rt_fnc(scicos_block *block, int flag);
#endif

#ifdef __cplusplus
}
#endif

/* ------------------------------------------------------------------------
 * Module state of the bus layer
 *
 * One binding per process, shared by every block and caller:
 *   open   1 while bound and both port functions are resolved, else 0
 *   hLib   handle of the loaded port-access library
 *   inp32  its "Inp32": reads a byte from a 16-bit I/O address
 *   oup32  its "Out32": writes a byte to a 16-bit I/O address
 *
 * Only open is cleared by PEXU_Close(); the others keep their last values
 * until the next binding. The state lives in namespace pexu inside the
 * library; its declarations, for the library's own C++ sources and for tests
 * linked with the library's objects, are in an internal header.
 *
 * Linux: not exported by these names, since a data symbol "open" would take
 * the place of the C library's open() in the process; read the state with
 * PEXU_IsOpen().
 *
 * Windows: libpexu.dll's export table holds all four as data under these
 * plain names, where each DLL has its own namespace and they clash with
 * nothing. They are left out of the import library, whose entry for "open"
 * would collide with the C runtime's open() in every program that calls it,
 * so a caller finds them by name, for example
 *     const int *open = (const int *)GetProcAddress(module, "open");
 * and reads the values in place (PEXU_IsOpen() works here too). This header
 * declares no global "open", so it can be used beside <io.h> and <fcntl.h>.
 * ------------------------------------------------------------------------ */
#endif /* PEXU_H */
