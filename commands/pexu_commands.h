/*
 * libpexucall: the bench commands on the nibble bus (scan, read, write,
 * config, tune, watch) with the link settings, the ranges and the texts a
 * user reads, once for every front end: the pexu tool calls these
 * functions, and the Scilab toolbox calls them through the by-reference
 * wrappers of pexu_scilab_call.c (Scilab's call() passes every argument by
 * reference).
 *
 * Plain C: ints, NUL-terminated byte strings and int arrays; nothing of C++
 * crosses this interface, no exception among it. Every text goes into a
 * caller's buffer (text, size), cut to size - 1 bytes and NUL-terminated;
 * text may be null when the caller does not want it.
 *
 * Results: 0 (PEXU_CMD_OK) success, 1 (PEXU_CMD_FAILED) the device or the
 * port failed, 2 (PEXU_CMD_USAGE) an argument or a settings-file value is
 * refused; the text then says what, in the words the tool prints after
 * "pexu: ".
 *
 * The link settings of a command: `given` is a mask of PEXU_CMD_GIVEN()
 * bits saying which of port, cs, speedfactor, pausefactor and instance were
 * given by the user; those override the settings file (pexusettings.conf in
 * the current folder: global keys, or with an instance its device-block
 * instance keys), which overrides the built-in defaults.
 *
 * Binding: each command binds the port library if this library does not
 * hold it yet and leaves it bound for the caller's next command;
 * PEXU_CmdRelease() releases it. A command refuses to bind while a
 * simulation's PEXU blocks run (PEXU_RunningBlocks()) or while anything
 * else in the process holds the binding.
 */
#ifndef PEXU_COMMANDS_H
#define PEXU_COMMANDS_H

#if defined(_WIN32)
#  if defined(PEXU_BUILDING_COMMANDS)
#    define PEXU_CMD_API __declspec(dllexport)
#  else
#    define PEXU_CMD_API __declspec(dllimport)
#  endif
#else
#  define PEXU_CMD_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define PEXU_CMD_OK 0
#define PEXU_CMD_FAILED 1
#define PEXU_CMD_USAGE 2

/* The link settings, in the order of the settings file's key table, and the
 * instance that picks its instance keys. */
#define PEXU_CMD_PORT 0
#define PEXU_CMD_CS 1
#define PEXU_CMD_SPEEDFACTOR 2
#define PEXU_CMD_PAUSEFACTOR 3
#define PEXU_CMD_INSTANCE 4
#define PEXU_CMD_GIVEN(setting) (1 << (setting))

/* Further arguments with a range (after the link settings above). */
#define PEXU_CMD_DEVICE 5
#define PEXU_CMD_ENDPOINT 6
#define PEXU_CMD_VALUE 7
#define PEXU_CMD_CONFIG_ADDRESS 8
#define PEXU_CMD_CONFIG_VALUE 9
#define PEXU_CMD_TRANSACTIONS 10
#define PEXU_CMD_MAX_SPEEDFACTOR 11
#define PEXU_CMD_MAX_PAUSEFACTOR 12
#define PEXU_CMD_SEED 13
#define PEXU_CMD_COUNT 14
#define PEXU_CMD_ARGUMENT_COUNT 15

/* Readings per second of a watch: from 0.01 to 1000, given in readings per
 * 1000 s (10 to 1000000). */
#define PEXU_CMD_MIN_RATE_MILLI 10
#define PEXU_CMD_MAX_RATE_MILLI 1000000

/**
 * Check one argument given as text: decimal, or hexadecimal after "0x".
 *
 * @param argument  One of PEXU_CMD_PORT ... PEXU_CMD_COUNT.
 * @param text      The argument as the user typed it.
 * @param value     Receives its value when accepted (the seed, 0 to
 *                  0xFFFFFFFF, as the bits of an int).
 * @param problem   Why it is refused: "16 is outside 0 to 15", "'x' is not a
 *                  number (decimal, or hex after 0x)".
 * @return PEXU_CMD_OK or PEXU_CMD_USAGE.
 */
PEXU_CMD_API int PEXU_CmdParseArgument(int argument, const char *text, int *value, char *problem, int size);

/**
 * Check a watch's rate given as text (a decimal number of readings per
 * second, from 0.01 to 1000).
 *
 * @param rateMilli  Receives the rate in readings per 1000 s, rounded.
 * @return PEXU_CMD_OK, or PEXU_CMD_USAGE with the problem
 *         ("2000 is outside 0.01 to 1000 readings per second").
 */
PEXU_CMD_API int PEXU_CmdParseRate(const char *text, int *rateMilli, char *problem, int size);

/**
 * Resolve the four link settings.
 *
 * @param settings  Receives port, cs, speedfactor and pausefactor (4 ints).
 * @return PEXU_CMD_OK, or PEXU_CMD_USAGE when a given value or a value of
 *         the settings file lies outside its range (problem names the key).
 */
PEXU_CMD_API int PEXU_CmdResolveLink(int given, int port, int cs, int speedfactor, int pausefactor,
                                     int instance, int *settings, char *problem, int size);

/**
 * Bind the port library for commands (nothing when this library holds it
 * already).
 *
 * @return PEXU_CMD_OK, or PEXU_CMD_FAILED with the reason: a simulation's
 *         blocks are running, something else holds the binding, or no port
 *         library can be bound (the binding report's reason).
 */
PEXU_CMD_API int PEXU_CmdBind(int port, char *problem, int size);

/** Release the binding PEXU_CmdBind made; nothing otherwise. */
PEXU_CMD_API void PEXU_CmdRelease(void);

/**
 * Why no port library can be bound now, in one line: "no port library can
 * be bound: <library>, <who named it>; <the loader's or the library's own
 * reason>". Changes no binding.
 *
 * @return 1 when there is a problem (text holds it), 0 when a port library
 *         would bind (text is empty).
 */
PEXU_CMD_API int PEXU_CmdBindingProblem(char *text, int size);

/**
 * Probe every device address of one chip-select line, or of all three with
 * the link's cs not given, with the presence probe.
 *
 * @param port     Receives the port probed.
 * @param present  48 ints: present[(line - 1) * 16 + device] is 1 when that
 *                 device answered, else 0.
 * @return PEXU_CMD_OK when a device answered; PEXU_CMD_FAILED ("no device
 *         answered at port 0x0378") or PEXU_CMD_USAGE otherwise.
 */
PEXU_CMD_API int PEXU_CmdScan(int given, int port, int cs, int instance, int *portProbed, int *present,
                              char *problem, int size);

/**
 * One transaction with one endpoint: a read sends 0, a write sends value.
 *
 * @param reply  Receives the value the device sent (0 to 65535).
 * @return PEXU_CMD_OK, PEXU_CMD_FAILED ("device 1 on chip select 1 at port
 *         0x0378 gave no valid frame for endpoint 4 in three attempts") or
 *         PEXU_CMD_USAGE.
 */
PEXU_CMD_API int PEXU_CmdTransfer(int given, int port, int cs, int speedfactor, int pausefactor, int instance,
                                  int device, int endpoint, int value, int *reply, char *problem, int size);

/**
 * Write one configuration register through the handshake.
 *
 * @param reply  Receives the device's reply byte.
 */
PEXU_CMD_API int PEXU_CmdConfig(int given, int port, int cs, int speedfactor, int pausefactor, int instance,
                                int device, int address, int value, int *reply, char *problem, int size);

/**
 * Start tuning a device: the smallest speedfactor (with the pause at its
 * largest), then the smallest pausefactor, at which `transactions` echo
 * transactions of random values all come back correct. Binds the port.
 *
 * @param seedGiven  Non-zero: the random values start from seed (its bits
 *                   as an unsigned 32-bit number); zero: a fresh seed.
 * @param job        Receives the tuning's number for the calls below.
 * @param text       The heading: "tuning device 1 on chip select 1 at port
 *                   0x0378: 200 echo transactions per try, seed 42".
 */
PEXU_CMD_API int PEXU_CmdTuneStart(int given, int port, int cs, int instance, int device, int transactions,
                                   int maxSpeedfactor, int maxPausefactor, int seedGiven, int seed, int *job,
                                   char *text, int size);

/**
 * Go on with the tuning: run up to `budget` transactions of the try under
 * way, starting the next try when none is.
 *
 * @param timing  Receives 6 ints: the try's speedfactor and pausefactor, 1
 *                when every echo so far was correct (else 0), the number of
 *                the transaction that failed (0 when none did), and the
 *                transactions through and in all of the try.
 * @param text    For a finished try, as the tool prints it: "speedfactor 0,
 *                pausefactor 100: 200 echoes correct"; else empty.
 * @return PEXU_CMD_TUNE_OVER when the search is over (nothing ran),
 *         PEXU_CMD_TUNE_TRIED when a try finished, PEXU_CMD_TUNE_TRYING
 *         when the try goes on.
 */
#define PEXU_CMD_TUNE_OVER 0
#define PEXU_CMD_TUNE_TRIED 1
#define PEXU_CMD_TUNE_TRYING 2
PEXU_CMD_API int PEXU_CmdTuneStep(int job, int budget, int *timing, char *text, int size);

/**
 * The tuning's outcome once PEXU_CmdTuneStep() returned PEXU_CMD_TUNE_OVER.
 *
 * @param result  Receives 3 ints: speedfactor and pausefactor found (-1
 *                when none), and the seed's bits.
 * @param text    "smallest working: speedfactor 0, pausefactor 0", or why
 *                none was found.
 * @return PEXU_CMD_OK or PEXU_CMD_FAILED.
 */
PEXU_CMD_API int PEXU_CmdTuneResult(int job, int *result, char *text, int size);

/**
 * Store the tuning's result in the settings file, keeping its other lines:
 * the global keys, or with an instance the instance keys of both kinds of
 * block.
 *
 * @param text  "wrote pexu_speedfactor=0, pexu_pausefactor=0 to
 *              pexusettings.conf", or why nothing was written.
 */
PEXU_CMD_API int PEXU_CmdTuneWrite(int job, char *text, int size);

/** Forget a tuning. */
PEXU_CMD_API void PEXU_CmdTuneEnd(int job);

/**
 * Start watching one endpoint: readings at a steady rate from now on.
 * Binds the port.
 *
 * @param rateMilli  Readings per 1000 s (PEXU_CMD_MIN_RATE_MILLI to
 *                   PEXU_CMD_MAX_RATE_MILLI).
 * @param job        Receives the watch's number.
 */
PEXU_CMD_API int PEXU_CmdWatchStart(int given, int port, int cs, int speedfactor, int pausefactor,
                                    int instance, int device, int endpoint, int rateMilli, int *job,
                                    char *problem, int size);

/**
 * Take the readings that fall due within the next `waitMilliseconds`, at
 * most `room` of them, sleeping until each is due.
 *
 * @param milliseconds  Receives each reading's time since the start.
 * @param values        Receives each reading (0 to 65535, -1 failed).
 * @return How many readings were taken (0 when none fell due).
 */
PEXU_CMD_API int PEXU_CmdWatchSample(int job, int room, int waitMilliseconds, int *milliseconds, int *values);

/**
 * What the watch has done so far.
 *
 * @param counts  Receives 3 ints: readings, failed readings, and the rate
 *                reached in readings per 1000 s.
 * @param text    Empty, or with failures "3 of 120 readings of device 1 on
 *                chip select 1 at port 0x0378 endpoint 4 failed".
 * @return PEXU_CMD_OK, or PEXU_CMD_FAILED when a reading failed.
 */
PEXU_CMD_API int PEXU_CmdWatchSummary(int job, int *counts, char *text, int size);

/** Forget a watch. */
PEXU_CMD_API void PEXU_CmdWatchEnd(int job);

#ifdef __cplusplus
}
#endif

#endif /* PEXU_COMMANDS_H */
