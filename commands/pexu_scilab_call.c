/*
 * The bench commands and libpexu's binding report in the form Scilab's
 * call() can reach: call() hands every argument to the C function as a
 * pointer, so a function taking an int by value, or returning one, cannot
 * be called from Scilab directly. The toolbox links this library beside
 * libpexu (pexu_scan, pexu_read, ..., pexu_check).
 *
 * The link of a command travels as 6 ints: the mask of settings given
 * (PEXU_CMD_GIVEN), then port, cs, speedfactor, pausefactor and instance.
 * A status is a PEXU_CMD_ result; problem and text receive NUL-terminated
 * texts cut to *size - 1 bytes. A one-shot command releases the port
 * before it returns; a tuning or a watch holds it until its end.
 */
#define PEXU_NO_SCICOS
#include "pexu.h"
#include "pexu_commands.h"

#define PEXU_SCILAB_CALL_API PEXU_CMD_API

enum { kGiven, kPort, kCs, kSpeedfactor, kPausefactor, kInstance };

/*
 * PEXU_DescribeBinding with its size passed and its answer returned by
 * reference: text receives the NUL-terminated report (cut to *size - 1
 * bytes), *binds 1 when PEXU_Init would bind a port library now, else 0.
 */
PEXU_SCILAB_CALL_API void pexu_describe_binding_by_reference(char *text, const int *size, int *binds) {
    *binds = PEXU_DescribeBinding(text, *size);
}

/*
 * PEXU_BindingReport's text for people: text receives it (cut to *size - 1
 * bytes), *binds 1 when PEXU_Init would bind a port library now, and
 * *needed the bytes the whole text takes, so a caller whose buffer was too
 * small asks again with that size.
 */
PEXU_SCILAB_CALL_API void pexu_binding_report_by_reference(char *text, const int *size, int *binds,
                                                           int *needed) {
    int facts[PEXU_BINDING_FACTS];
    *binds = PEXU_BindingReport(facts, PEXU_BINDING_FACTS, 0, 0, text, *size);
    *needed = facts[PEXU_BINDING_TEXT_SIZE];
}

/* PEXU_CmdBindingProblem: *problem 1 when no port library can be bound. */
PEXU_SCILAB_CALL_API void pexu_binding_problem_by_reference(char *text, const int *size, int *problem) {
    *problem = PEXU_CmdBindingProblem(text, *size);
}

/* PEXU_RunningBlocks: non-zero while a simulation's PEXU blocks run. */
PEXU_SCILAB_CALL_API void pexu_running_blocks_by_reference(int *count) { *count = PEXU_RunningBlocks(); }

/* PEXU_CmdParseArgument and PEXU_CmdParseRate. */
PEXU_SCILAB_CALL_API void pexu_parse_argument_by_reference(const int *argument, const char *text, int *value,
                                                           int *status, char *problem, const int *size) {
    *status = PEXU_CmdParseArgument(*argument, text, value, problem, *size);
}

PEXU_SCILAB_CALL_API void pexu_parse_rate_by_reference(const char *text, int *rate_milli, int *status,
                                                       char *problem, const int *size) {
    *status = PEXU_CmdParseRate(text, rate_milli, problem, *size);
}

/* PEXU_CmdScan; *port receives the port probed, present 48 ints. */
PEXU_SCILAB_CALL_API void pexu_scan_by_reference(const int *link, int *port, int *present, int *status,
                                                 char *problem, const int *size) {
    *status =
        PEXU_CmdScan(link[kGiven], link[kPort], link[kCs], link[kInstance], port, present, problem, *size);
    PEXU_CmdRelease();
}

/* PEXU_CmdTransfer: a read sends 0. */
PEXU_SCILAB_CALL_API void pexu_transfer_by_reference(const int *link, const int *device, const int *endpoint,
                                                     const int *value, int *reply, int *status, char *problem,
                                                     const int *size) {
    *status = PEXU_CmdTransfer(link[kGiven], link[kPort], link[kCs], link[kSpeedfactor], link[kPausefactor],
                               link[kInstance], *device, *endpoint, *value, reply, problem, *size);
    PEXU_CmdRelease();
}

/* PEXU_CmdConfig. */
PEXU_SCILAB_CALL_API void pexu_config_by_reference(const int *link, const int *device, const int *address,
                                                   const int *value, int *reply, int *status, char *problem,
                                                   const int *size) {
    *status = PEXU_CmdConfig(link[kGiven], link[kPort], link[kCs], link[kSpeedfactor], link[kPausefactor],
                             link[kInstance], *device, *address, *value, reply, problem, *size);
    PEXU_CmdRelease();
}

/*
 * PEXU_CmdTuneStart; limits: transactions, largest speedfactor, largest
 * pausefactor; seed: given (0 or 1), then its bits. A refused start
 * releases the port.
 */
PEXU_SCILAB_CALL_API void pexu_tune_start_by_reference(const int *link, const int *device, const int *limits,
                                                       const int *seed, int *job, int *status, char *text,
                                                       const int *size) {
    *status = PEXU_CmdTuneStart(link[kGiven], link[kPort], link[kCs], link[kInstance], *device, limits[0],
                                limits[1], limits[2], seed[0], seed[1], job, text, *size);
    if (*status != PEXU_CMD_OK) PEXU_CmdRelease();
}

/* PEXU_CmdTuneStep; *step receives its result. */
PEXU_SCILAB_CALL_API void pexu_tune_step_by_reference(const int *job, const int *budget, int *timing,
                                                      int *step, char *text, const int *size) {
    *step = PEXU_CmdTuneStep(*job, *budget, timing, text, *size);
}

/* PEXU_CmdTuneResult. */
PEXU_SCILAB_CALL_API void pexu_tune_result_by_reference(const int *job, int *result, int *status, char *text,
                                                        const int *size) {
    *status = PEXU_CmdTuneResult(*job, result, text, *size);
}

/* PEXU_CmdTuneWrite. */
PEXU_SCILAB_CALL_API void pexu_tune_write_by_reference(const int *job, int *status, char *text,
                                                       const int *size) {
    *status = PEXU_CmdTuneWrite(*job, text, *size);
}

/* PEXU_CmdWatchStart; a refused start releases the port. */
PEXU_SCILAB_CALL_API void pexu_watch_start_by_reference(const int *link, const int *device,
                                                        const int *endpoint, const int *rate_milli, int *job,
                                                        int *status, char *problem, const int *size) {
    *status = PEXU_CmdWatchStart(link[kGiven], link[kPort], link[kCs], link[kSpeedfactor], link[kPausefactor],
                                 link[kInstance], *device, *endpoint, *rate_milli, job, problem, *size);
    if (*status != PEXU_CMD_OK) PEXU_CmdRelease();
}

/* PEXU_CmdWatchSample; *count receives how many readings were taken. */
PEXU_SCILAB_CALL_API void pexu_watch_sample_by_reference(const int *job, const int *room, const int *wait,
                                                         int *milliseconds, int *values, int *count) {
    *count = PEXU_CmdWatchSample(*job, *room, *wait, milliseconds, values);
}

/* PEXU_CmdWatchSummary. */
PEXU_SCILAB_CALL_API void pexu_watch_summary_by_reference(const int *job, int *counts, int *status,
                                                          char *text, const int *size) {
    *status = PEXU_CmdWatchSummary(*job, counts, text, *size);
}

/*
 * End a tuning or a watch (*kind 0 or 1) and release the port; also
 * releases a binding a command left when Scilab stopped it half-way.
 * *done receives 1 (call() needs an output to return).
 */
PEXU_SCILAB_CALL_API void pexu_end_by_reference(const int *kind, const int *job, int *done) {
    if (*kind == 0)
        PEXU_CmdTuneEnd(*job);
    else
        PEXU_CmdWatchEnd(*job);
    PEXU_CmdRelease();
    *done = 1;
}
