// What the endpoint-bank diagram of the toolbox benchmark asks of the
// simulated bus in the host, without the host: 8 endpoint blocks in turn
// each step, odd ones writing the registers 2, 6, 7, 8 of the built-in bus
// with their values (1000 + k), even ones reading the loopback 3, the
// counter 4, the sine 5 and the echo 15 -- through PEXU_Transaction bound
// to libpexusim -- against one transaction (a write of register 2) over and
// over, as pexusim_bench runs it. Both at factors 0/0 and at the blocks'
// default 10/50.
//
// Between steps the host runs its own code over its own data; --host-work
// KB touches that many kilobytes (one load a cache line, in an order no
// prefetcher follows) and takes a branch on each, between every block's
// transaction, so what a transaction costs with its state gone from the
// caches shows beside the warm figure. Reporting only: no figure is judged.
//
//   pexusim_bench_bank [--host-work KB] [benchmark options]
//   pexusim_bench_bank --steps N   N steps of the bank and N x 8 single
//       transactions, for callgrind or cachegrind
#define PEXU_NO_SCICOS
#include "pexu.h"

#include "pexusim.h"
#include "port_abi.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kPort = 888, kCs = 1, kDevice = 1;
constexpr int kBlocks = 8;
constexpr int kCacheLine = 64;

struct Block {
    int endpoint;
    int value; // what a writer sends; a reader sends 0
};

// Block k (1-based) as the diagram builds it.
constexpr Block kBank[kBlocks] = {{2, 1001}, {3, 0}, {6, 1003}, {4, 0},
                                  {7, 1005}, {5, 0}, {8, 1007}, {15, 0}};

// The host's data between two blocks, walked a line at a time in a
// scattered order; the sum keeps the loads and gives the branches data.
std::vector<unsigned char> hostData;
std::vector<unsigned> hostOrder;

unsigned hostWork() {
    unsigned sum = 0;
    for (unsigned line : hostOrder) {
        const unsigned char byte = hostData[line * kCacheLine];
        if (byte & 1u)
            sum += byte;
        else
            sum ^= line;
    }
    return sum;
}

void prepareHostWork(long kilobytes) {
    const std::size_t lines = static_cast<std::size_t>(kilobytes) * 1024 / kCacheLine;
    hostData.assign(lines * kCacheLine, 0);
    hostOrder.resize(lines);
    unsigned state = 12345;
    for (std::size_t i = 0; i < lines; ++i) {
        state = state * 1103515245u + 12345u;
        hostData[i * kCacheLine] = static_cast<unsigned char>(state >> 16);
        hostOrder[i] = static_cast<unsigned>(i);
    }
    for (std::size_t i = lines; i > 1; --i) { // a fixed shuffle
        state = state * 1103515245u + 12345u;
        std::swap(hostOrder[i - 1], hostOrder[(state >> 8) % i]);
    }
}

inline int transact(const Block &block, int speedfactor, int pausefactor) {
    return PEXU_Transaction(kPort, kCs, kDevice, block.endpoint, block.value, speedfactor, pausefactor);
}

bool failed = false; // a transaction failed on the noise-free built-in bus

// One step of the diagram: every block once, with the host's work before
// each when asked.
template <bool withHostWork>
inline int bankStep(int speedfactor, int pausefactor, unsigned &host) {
    int failures = 0;
    for (const Block &block : kBank) {
        if (withHostWork) host += hostWork();
        failures += transact(block, speedfactor, pausefactor) < 0 ? 1 : 0;
    }
    return failures;
}

template <bool withHostWork>
inline int singleStep(int speedfactor, int pausefactor, unsigned &host) {
    int failures = 0;
    for (int i = 0; i < kBlocks; ++i) {
        if (withHostWork) host += hostWork();
        failures += transact(kBank[0], speedfactor, pausefactor) < 0 ? 1 : 0;
    }
    return failures;
}

// The host's work alone, as often as a step does it: taken off the timings
// with host work.
void BM_HostAlone(benchmark::State &state) {
    unsigned host = 0;
    for (auto _ : state)
        for (int i = 0; i < kBlocks; ++i) host += hostWork();
    benchmark::DoNotOptimize(host);
    state.SetItemsProcessed(state.iterations() * kBlocks);
}

template <bool bank, bool withHostWork>
void BM_Step(benchmark::State &state) {
    const int speedfactor = static_cast<int>(state.range(0));
    const int pausefactor = static_cast<int>(state.range(1));
    unsigned host = 0;
    int failures = 0;
    for (auto _ : state)
        failures += bank ? bankStep<withHostWork>(speedfactor, pausefactor, host)
                         : singleStep<withHostWork>(speedfactor, pausefactor, host);
    benchmark::DoNotOptimize(host);
    if (failures != 0) {
        state.SkipWithError("a transaction failed on the noise-free built-in bus");
        failed = true;
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}

void factors(benchmark::internal::Benchmark *b) {
    b->ArgNames({"speed", "pause"})->Args({0, 0})->Args({10, 50});
}

// Bound functions, so that a run without host work leaves those timings out.
void registerTimings(bool withHostWork) {
    factors(benchmark::RegisterBenchmark("single", BM_Step<false, false>));
    factors(benchmark::RegisterBenchmark("bank", BM_Step<true, false>));
    if (!withHostWork) return;
    benchmark::RegisterBenchmark("host", BM_HostAlone);
    factors(benchmark::RegisterBenchmark("single+host", BM_Step<false, true>));
    factors(benchmark::RegisterBenchmark("bank+host", BM_Step<true, true>));
}

// The usual table, then nanoseconds per transaction of each timing (the
// host's work taken off), the bank's against the single transaction's.
class BankReporter : public benchmark::ConsoleReporter {
public:
    BankReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        // A failed transaction fails the program; its timings mean nothing.
        // (The run's own error field changed its name between the library's
        // versions in Debian 12 and 13.)
        if (failed) return;
        for (const Run &run : runs)
            perTransaction_[run.benchmark_name()] = run.GetAdjustedRealTime() / kBlocks;
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const double host = perTransaction_.count("host") ? perTransaction_["host"] : 0.0;
        for (const auto &[name, ns] : perTransaction_) {
            if (name.rfind("bank", 0) != 0 || !perTransaction_.count("single" + name.substr(4))) continue;
            const double alone = name.find("+host") != std::string::npos ? host : 0.0;
            const double bank = ns - alone, single = perTransaction_["single" + name.substr(4)] - alone;
            std::printf("%s: %.1f ns per transaction, the single one %.1f: %.2fx\n", name.c_str(), bank,
                        single, bank / single);
        }
    }

private:
    std::map<std::string, double> perTransaction_; // ns, by timing
};

// Removes "--NAME VALUE" from the arguments; its value, or null.
const char *takeOption(int &argc, char **argv, const char *name) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) != 0) continue;
        const char *value = argv[i + 1];
        for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
        argc -= 2;
        return value;
    }
    return nullptr;
}

// One function for each timing, so callgrind reports each inclusive count.
template <bool bank, int speedfactor, int pausefactor>
__attribute__((noinline)) int countedSteps(long long count) {
    unsigned host = 0;
    int failures = 0;
    for (long long i = 0; i < count; ++i)
        failures += bank ? bankStep<false>(speedfactor, pausefactor, host)
                         : singleStep<false>(speedfactor, pausefactor, host);
    return failures;
}

} // namespace

int main(int argc, char **argv) {
    setenv(PEXU_PORT_LIBRARY_VARIABLE, PEXUSIM_LIBRARY_PATH, 1);
    unsetenv(PEXUSIM_CONFIG_VARIABLE);
    unsetenv(PEXUSIM_TRACE_VARIABLE);
    unsetenv(PEXUSIM_REPLAY_VARIABLE);
    if (PEXU_Init(kPort) != 1) {
        std::fprintf(stderr, "PEXU_Init did not bind %s\n", PEXUSIM_LIBRARY_PATH);
        return 1;
    }
    if (const char *steps = takeOption(argc, argv, "--steps")) {
        const long long count = std::atoll(steps);
        const int failures = countedSteps<true, 0, 0>(count) + countedSteps<false, 0, 0>(count) +
                             countedSteps<true, 10, 50>(count) + countedSteps<false, 10, 50>(count);
        std::printf("%lld steps of the bank and of the single transaction at 0/0 and 10/50, %d failed\n",
                    count, failures);
        PEXU_Close();
        return failures == 0 ? 0 : 1;
    }
    const char *hostKilobytes = takeOption(argc, argv, "--host-work");
    if (hostKilobytes != nullptr) prepareHostWork(std::atol(hostKilobytes));
    registerTimings(hostKilobytes != nullptr && !hostOrder.empty());
    benchmark::Initialize(&argc, argv);
    BankReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PEXU_Close();
    return failed ? 1 : 0;
}
