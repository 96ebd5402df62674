// The bus layer's own cost per transaction, against a trivial in-process
// port: one PEXU_Transaction (speedfactor 0, pausefactor 0) is 16 data
// writes and 9 status reads, so its time is compared with the time of 25
// raw port calls through the same kind of function pointers. On real
// hardware each access costs about 1 us, so the ratio shows how much of a
// 25 us frame the library itself adds.
#define PEXU_INTERNAL
#include "pexu.h"

#include "loader.h"
#include "loader_stubs.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

volatile unsigned portSink = 0;
// Status lines for nibble 6: bit 0 clear, bit 1 set (BUSY low), bit 2 set.
constexpr short kIdleStatus = 0x20;

// A device-less port: the status lines read a fixed level. Idle nibble 6
// makes a frame for device 3, endpoint 5, value 0x0123 pass at the first
// attempt (the reply nibbles cancel out of the check).
short PEXU_PORTCALL trivialInp32(short) { return kIdleStatus; }
void PEXU_PORTCALL trivialOut32(short, short value) { portSink = portSink + static_cast<unsigned>(value); }

int handle = 0;
void *openTrivialNamed(const char *) { return &handle; }
void *symbolOfTrivial(void *, const char *name) {
    const std::string n = name;
    if (n == "Inp32") return reinterpret_cast<void *>(&trivialInp32);
    if (n == "Out32") return reinterpret_cast<void *>(&trivialOut32);
    return nullptr;
}
void closeTrivial(void *) {}
constexpr pexu::Loader kTrivialLoader = {pexu_test::oneCandidate, openTrivialNamed, pexu_test::noText,
                                         pexu_test::noPath, symbolOfTrivial, closeTrivial};

void BM_Transaction(benchmark::State &state) {
    pexu::replaceLoader(&kTrivialLoader);
    PEXU_Init(888);
    int failures = 0;
    for (auto _ : state) {
        const int result = PEXU_Transaction(888, 1, 3, 5, 0x0123, 0, 0);
        failures += (result < 0);
        benchmark::DoNotOptimize(result);
    }
    PEXU_Close();
    pexu::replaceLoader(nullptr);
    if (failures) state.SkipWithError("frames failed: the benchmark would time retries");
}
BENCHMARK(BM_Transaction);

void BM_RawPortCalls25(benchmark::State &state) {
    volatile PortReadFn read = &trivialInp32;
    volatile PortWriteFn write = &trivialOut32;
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i) write(888, static_cast<short>(i));
        short status = 0;
        for (int i = 0; i < 9; ++i) status = static_cast<short>(status ^ read(889));
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_RawPortCalls25);

// Prints the usual table, then the ratio of the two from this same run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs)
            if (!run.error_occurred) nsPerIteration[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto t = nsPerIteration.find("BM_Transaction");
        const auto raw = nsPerIteration.find("BM_RawPortCalls25");
        if (t == nsPerIteration.end() || raw == nsPerIteration.end()) return;
        std::printf("transaction: %.1f ns; 25 raw port calls: %.1f ns; ratio %.2f\n", t->second,
                    raw->second, t->second / raw->second);
        std::printf("library's own work per frame: %.1f ns, %.3f%% of a 25 us hardware frame\n",
                    t->second - raw->second, (t->second - raw->second) / 25000.0 * 100.0);
    }

private:
    std::map<std::string, double> nsPerIteration;
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
