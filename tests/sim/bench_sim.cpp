// Port accesses per second of the bus core driving the simulated bus, bound
// through the real loading path, against a real ISA parallel port's roughly
// 1 us per access. One transaction at speedfactor 0 and pausefactor 0 is 25
// port accesses (16 data writes, 9 status reads); the simulator counts them
// itself.
#ifndef PEXU_INTERNAL
#define PEXU_INTERNAL
#endif
#include "pexu.h"

#include "loader.h"
#include "pexusim.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace {

constexpr int kPort = 888;
constexpr double kRealPortAccessesPerSecond = 1e6; // about 1 us per ISA port access

void setVariable(const char *name, const char *value) {
#if defined(_WIN32)
    _putenv_s(name, value);
#else
    if (*value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

long long portAccesses() {
    auto counter = reinterpret_cast<decltype(&pexusim_counter)>(
        pexu::activeLoader().symbol(pexu::hLib, "pexusim_counter"));
    return counter ? counter(PEXUSIM_PORT_ACCESSES) : 0;
}

// endpoint 2 (a register) or endpoint 4 (a counter) of the built-in bus.
void BM_SimulatedTransaction(benchmark::State &state) {
    const int endpoint = static_cast<int>(state.range(0));
    setVariable(PEXU_PORT_LIBRARY_VARIABLE, PEXUSIM_LIBRARY_PATH);
    setVariable(PEXUSIM_CONFIG_VARIABLE, "");
    setVariable(PEXUSIM_TRACE_VARIABLE, "");
    if (PEXU_Init(kPort) != 1) {
        state.SkipWithError("the simulator did not bind");
        return;
    }
    const long long before = portAccesses();
    const auto started = std::chrono::steady_clock::now();
    int failures = 0, value = 0;
    for (auto _ : state) {
        const int result = PEXU_Transaction(kPort, 1, 1, endpoint, value++, 0, 0);
        failures += result < 0 ? 1 : 0;
        benchmark::DoNotOptimize(result);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    const double accesses = static_cast<double>(portAccesses() - before);
    PEXU_Close();
    if (failures != 0) state.SkipWithError("a transaction failed on the noise-free built-in bus");
    state.counters["port_accesses"] = benchmark::Counter(accesses, benchmark::Counter::kIsRate);
    // How many times faster than a real port the simulated bus runs.
    state.counters["x_real_port"] = accesses / elapsed.count() / kRealPortAccessesPerSecond;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SimulatedTransaction)->Arg(2)->Arg(4);

} // namespace

BENCHMARK_MAIN();
