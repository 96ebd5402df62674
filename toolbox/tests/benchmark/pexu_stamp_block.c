/* The real-time benchmark's independent witness: a type-4 block that
 * reads CLOCK_MONOTONIC and the simulated time at each activation (flag 1)
 * and, at the end of the run, writes to the file PEXU_BENCH_STAMPS the
 * process CPU time and the wall time from its start to its end (ns), then
 * one line per activation: its time stamp (ns) and its simulated time (s).
 * It knows nothing of the pacer it measures. */
#include <scicos_block4.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

/* The host's (libscicos), found when the host links this library. */
extern double get_scicos_time(void);

enum { kMaxStamps = 1000000 };

static long long stamps[kMaxStamps];
static double times[kMaxStamps];
static int count;
static long long cpuStart, wallStart;

static long long nanoseconds(clockid_t clock) {
    struct timespec t;
    clock_gettime(clock, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

void pexu_bench_stamp_fnc(scicos_block *block, int flag) {
    (void)block;
    if (flag == 4) {
        count = 0;
        cpuStart = nanoseconds(CLOCK_PROCESS_CPUTIME_ID);
        wallStart = nanoseconds(CLOCK_MONOTONIC);
    } else if (flag == 1) {
        if (count < kMaxStamps) {
            stamps[count] = nanoseconds(CLOCK_MONOTONIC);
            times[count++] = get_scicos_time();
        }
    } else if (flag == 5) {
        const long long cpu = nanoseconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
        const long long wall = nanoseconds(CLOCK_MONOTONIC) - wallStart;
        const char *path = getenv("PEXU_BENCH_STAMPS");
        FILE *out = path != NULL ? fopen(path, "w") : NULL;
        if (out == NULL) return;
        fprintf(out, "%lld\n%lld\n", cpu, wall);
        for (int k = 0; k < count; ++k) fprintf(out, "%lld %.9f\n", stamps[k], times[k]);
        fclose(out);
    }
}
