// The recorder's cost per port access: a frame's 25 port calls (16 data
// writes, 9 status reads, in a frame's order) made into a port library
// straight, and the same calls made into libpexurec wrapping that library
// and recording them to a file, both loaded through the platform's loader
// as libpexu loads them. The port library is one whose status lines change
// at every read, so the recording writes changing lines. Prints both, the
// ns each access gains, their ratio, the bytes recorded per access and per
// frame, and the cost of the recorder's clock read alone, against the
// steady clock's. Each is run 7 times; the figures are the medians.
//
//   pexu_bench_recorder [benchmark options]
#include "loader.h"
#include "pexurec.h"
#include "recording_clock.h"
#include "port_abi.h"
#include "port_frame.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using pexu_bench::PortCalls;
constexpr int kAccessesPerFrame = pexu_bench::kFrameAccesses;
// A bounded run: every recorded frame lands in the file (some 60 bytes in
// the recorder's own form, 0.5 KB in the dump made at the end).
constexpr int kFrames = 40000;
constexpr int kRepetitions = 7;

bool load(const std::string &path, PortCalls &calls, void *&handle) {
    const pexu::Loader &loader = pexu::platformLoader();
    handle = loader.openNamed(path.c_str());
    if (handle == nullptr) {
        char why[512];
        loader.lastError(why, sizeof why);
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), why);
        return false;
    }
    calls.read = reinterpret_cast<PortReadFn>(loader.symbol(handle, PEXU_PORT_READ_SYMBOL));
    calls.write = reinterpret_cast<PortWriteFn>(loader.symbol(handle, PEXU_PORT_WRITE_SYMBOL));
    const auto driverOpen =
        reinterpret_cast<DriverOpenFn>(loader.symbol(handle, PEXU_PORT_DRIVER_OPEN_SYMBOL));
    return calls.read != nullptr && calls.write != nullptr && (driverOpen == nullptr || driverOpen() != 0);
}

PortCalls straight, recorded;
std::string recordingPath;
long long recordedFrames = 0;

void BM_PortCallsStraight(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(pexu_bench::rawFrame(straight));
}
BENCHMARK(BM_PortCallsStraight)->Iterations(kFrames)->Repetitions(kRepetitions);

void BM_PortCallsRecorded(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(pexu_bench::rawFrame(recorded));
    recordedFrames += static_cast<long long>(state.iterations());
}
BENCHMARK(BM_PortCallsRecorded)->Iterations(kFrames)->Repetitions(kRepetitions);

void BM_SteadyClockRead(benchmark::State &state) {
    for (auto _ : state) benchmark::DoNotOptimize(pexurec::steadyNanoseconds());
}
BENCHMARK(BM_SteadyClockRead)->Repetitions(kRepetitions);

// The clock the recorder reads at every access.
void BM_RecordingClockRead(benchmark::State &state) {
    pexurec::RecordingClock clock;
    clock.startAt(pexurec::steadyNanoseconds());
    for (auto _ : state) benchmark::DoNotOptimize(clock.now());
}
BENCHMARK(BM_RecordingClockRead)->Repetitions(kRepetitions);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override {
        // No timing here skips with an error (the library's record of one is
        // named differently in each of its releases).
        // The median of the repetitions where there are some.
        for (const Run &run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const std::string name = run.run_name.function_name;
            if (median || (run.run_type == Run::RT_Iteration && ns.count(name) == 0))
                ns[name] = run.GetAdjustedRealTime();
            if (median) medians.insert(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double straightFrame = find("BM_PortCallsStraight"),
                     recordedFrame = find("BM_PortCallsRecorded");
        if (straightFrame <= 0 || recordedFrame <= 0) return;
        const double straightAccess = straightFrame / kAccessesPerFrame;
        const double recordedAccess = recordedFrame / kAccessesPerFrame;
        std::printf("%s\n", medians.empty() ? "one run each" : "medians of the repetitions");
        std::printf("per access: %.2f ns straight, %.2f ns recorded: %.2f ns added, ratio %.2f\n",
                    straightAccess, recordedAccess, recordedAccess - straightAccess,
                    recordedAccess / straightAccess);
        std::printf("added per access against a 1 us hardware access: %.2f%%\n",
                    (recordedAccess - straightAccess) / 1000.0 * 100.0);
        std::printf("the recorder's clock read: %.2f ns (the steady clock's: %.2f ns)\n",
                    find("BM_RecordingClockRead"), find("BM_SteadyClockRead"));
    }

private:
    double find(const std::string &name) const {
        const auto it = ns.find(name);
        return it == ns.end() ? 0 : it->second;
    }
    std::map<std::string, double> ns;
    std::set<std::string> medians;
};

// What the recorder wrote: its own form, and the dump it made when it was
// unloaded.
void reportRecordingSize(long long frames) {
    const std::pair<const char *, std::string> files[] = {{"recorded", recordingPath + ".pexurec"},
                                                          {"its dump", recordingPath}};
    for (const auto &[what, path] : files) {
        struct stat status {};
        if (stat(path.c_str(), &status) != 0 || frames == 0) continue;
        const double bytes = static_cast<double>(status.st_size);
        std::printf("%s: %lld frames, %.0f bytes: %.2f bytes per access, %.0f bytes per frame\n", what,
                    frames, bytes, bytes / (static_cast<double>(frames) * kAccessesPerFrame),
                    bytes / static_cast<double>(frames));
    }
}

} // namespace

int main(int argc, char **argv) {
    const std::string port = std::string(PEXU_BENCH_PORT_DIR) + "/pexubench_varyingport" + PEXU_BENCH_SUFFIX;
    const char *temporary = std::getenv("TMPDIR");
    recordingPath = std::string(temporary != nullptr && *temporary ? temporary : "/tmp") +
                    "/pexu_bench_recorder." + std::to_string(getpid()) + ".vcd";
    setenv(PEXUREC_FILE_VARIABLE, recordingPath.c_str(), 1);
    setenv(PEXUREC_PORT_LIBRARY_VARIABLE, port.c_str(), 1);
    void *straightHandle = nullptr, *recorderHandle = nullptr;
    if (!load(port, straight, straightHandle) || !load(PEXU_BENCH_RECORDER, recorded, recorderHandle))
        return 1;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    pexu::platformLoader().close(recorderHandle);
    reportRecordingSize(recordedFrames);
    unlink(recordingPath.c_str());
    unlink((recordingPath + ".pexurec").c_str());
    pexu::platformLoader().close(straightHandle);
    return 0;
}
