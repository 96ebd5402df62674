// Replay against the live simulated bus, with the bus core driving both
// through libpexu.so as under the host: the same transactions (chip select
// 1, device 1, endpoint 2, value i) run on the built-in bus, are traced
// into a recording, and are then run again on the replay of that
// recording, which must match it to the end. Per run it times the live
// transactions, the replayed ones and the binding of the replay (which
// reads the whole recording once to check it); it prints, for 0/0 and
// 10/50, min/median/max over the runs of each and of their ratio, and the
// loading speed in ms per MB. The same at 0/0 follows for what the
// recorder wrapping the built-in bus leaves of the transactions: its dump,
// which marks every access, and its own form.
//
//   pexusim_bench_replay [--runs N] [--transactions N]
//   pexusim_bench_replay --record FILE N [S P]   trace N transactions at S/P (0/0) into FILE
//   pexusim_bench_replay --replay FILE N [S P]   replay them; rc 0 when matched to the end
#define PEXU_NO_SCICOS
#include "pexu.h"

#include "loader.h"
#include "pexurec.h"
#include "pexusim.h"
#include "port_abi.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kPort = 888;
constexpr int kRegisterEndpoint = 2; // of the built-in bus's device 1 on chip select 1
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void setVariable(const char *name, const char *value) {
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

// Bind the simulator, replaying recording and tracing into trace when given;
// with recorder, the recorder wrapping it, recording into that file.
bool bind(const char *recording, const char *trace, const char *recorder = nullptr) {
    PEXU_Close();
    setVariable(PEXU_PORT_LIBRARY_VARIABLE, recorder ? PEXUREC_LIBRARY_PATH : PEXUSIM_LIBRARY_PATH);
    setVariable(PEXUREC_PORT_LIBRARY_VARIABLE, recorder ? PEXUSIM_LIBRARY_PATH : nullptr);
    setVariable(PEXUREC_FILE_VARIABLE, recorder);
    unsetenv(PEXUREC_SESSION_VARIABLE);
    unsetenv(PEXUSIM_CONFIG_VARIABLE);
    unsetenv("PEXU_SIM_REPLAY_SESSION");
    unsetenv("PEXU_SIM_TRACE_SESSION");
    setVariable(PEXUSIM_REPLAY_VARIABLE, recording);
    setVariable(PEXUSIM_TRACE_VARIABLE, trace);
    if (PEXU_Init(kPort) == 1) return true;
    std::fprintf(stderr, "PEXU_Init did not bind %s\n", PEXUSIM_LIBRARY_PATH);
    return false;
}

// Transactions with values 0 .. count-1; false when one failed.
bool transactions(long long count, int speedfactor, int pausefactor) {
    bool good = true;
    for (long long i = 0; i < count; ++i)
        good &= PEXU_Transaction(kPort, 1, 1, kRegisterEndpoint, static_cast<int>(i & 0xFFFF), speedfactor,
                                 pausefactor) >= 0;
    return good;
}

// The replay's state, asked of the library the core bound (one reference
// more while asked, so the close that follows still unloads it).
int replayState() {
    const pexu::Loader &loader = pexu::platformLoader();
    void *handle = loader.openNamed(PEXUSIM_LIBRARY_PATH);
    if (handle == nullptr) return -2;
    const auto state =
        reinterpret_cast<decltype(&pexusim_replay_state)>(loader.symbol(handle, "pexusim_replay_state"));
    const int result = state ? state(nullptr, nullptr) : -2;
    loader.close(handle);
    return result;
}

// The simulator's trace of the transactions into path or, with recorder,
// the recorder's dump into path and its own form into path.pexurec.
bool record(const std::string &path, long long count, int speedfactor, int pausefactor,
            bool recorder = false) {
    std::remove(path.c_str());
    std::remove((path + ".pexurec").c_str());
    const bool good = bind(nullptr, recorder ? nullptr : path.c_str(), recorder ? path.c_str() : nullptr) &&
                      transactions(count, speedfactor, pausefactor);
    PEXU_Close();
    return good;
}

bool replay(const char *path, long long count, int speedfactor, int pausefactor, double *load = nullptr,
            double *run = nullptr) {
    const Clock::time_point bound = Clock::now();
    if (!bind(path, nullptr)) return false;
    if (load) *load = secondsSince(bound);
    const Clock::time_point started = Clock::now();
    const bool good = transactions(count, speedfactor, pausefactor);
    if (run) *run = secondsSince(started);
    const int state = replayState();
    PEXU_Close();
    if (state != PEXUSIM_REPLAY_MATCHED)
        std::fprintf(stderr, "the replay of %s ended in state %d\n", path, state);
    return good && state == PEXUSIM_REPLAY_MATCHED;
}

struct Spread {
    double min, median, max;
};
Spread spreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

// The transactions live and replayed from the recording of them at path,
// which form names in the lines printed.
bool compare(const std::string &path, const char *form, long long count, int runs, int speedfactor,
             int pausefactor) {
    struct stat file;
    if (::stat(path.c_str(), &file) != 0) return false;
    const double megabytes = static_cast<double>(file.st_size) / (1024.0 * 1024.0);
    std::vector<double> live, replayed, ratio, loading;
    for (int r = 0; r < runs; ++r) {
        Clock::time_point started = Clock::now();
        if (!bind(nullptr, nullptr) || !transactions(count, speedfactor, pausefactor)) return false;
        const double liveSeconds = secondsSince(started);
        PEXU_Close();
        double load = 0, run = 0;
        if (!replay(path.c_str(), count, speedfactor, pausefactor, &load, &run)) return false;
        live.push_back(liveSeconds * 1e9 / static_cast<double>(count));
        replayed.push_back(run * 1e9 / static_cast<double>(count));
        ratio.push_back(run / liveSeconds);
        loading.push_back(load * 1e3 / megabytes);
    }
    const Spread l = spreadOf(live), p = spreadOf(replayed), q = spreadOf(ratio), m = spreadOf(loading);
    std::printf(
        "replay%s at speed:%d/pause:%d: live bus %.0f ns per transaction, replayed %.0f ns, ratio %.2f "
        "(median of %d runs; min/max: live %.0f/%.0f, replayed %.0f/%.0f, ratio %.2f/%.2f)\n",
        form, speedfactor, pausefactor, l.median, p.median, q.median, runs, l.min, l.max, p.min, p.max, q.min,
        q.max);
    std::printf("replay%s loading at speed:%d/pause:%d: %.2f ms per MB (min %.2f, max %.2f) of a %.1f MB "
                "recording of %lld transactions\n",
                form, speedfactor, pausefactor, m.median, m.min, m.max, megabytes, count);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if ((argc == 4 || argc == 6) &&
        (std::strcmp(argv[1], "--record") == 0 || std::strcmp(argv[1], "--replay") == 0)) {
        const long long count = std::atoll(argv[3]);
        const int speed = argc == 6 ? std::atoi(argv[4]) : 0, pause = argc == 6 ? std::atoi(argv[5]) : 0;
        const bool recording = std::strcmp(argv[1], "--record") == 0;
        const bool good =
            recording ? record(argv[2], count, speed, pause) : replay(argv[2], count, speed, pause);
        std::printf("%s %lld transactions: %s\n", recording ? "recorded" : "replayed", count,
                    good ? (recording ? "done" : "matched to the end") : "failed");
        return good ? 0 : 1;
    }
    long long count = 100000;
    int runs = 7;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--transactions") == 0)
            count = std::max(1LL, std::atoll(argv[i + 1]));
    }
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pexusim_bench_replay.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) return 1;
    const std::string path = std::string(name.data()) + "/recording.vcd";
    const std::string recorded = std::string(name.data()) + "/recorder.vcd";
    const bool good = record(path, count, 0, 0) && compare(path, "", count, runs, 0, 0) &&
                      record(path, count / 4, 10, 50) && compare(path, "", count / 4, runs, 10, 50) &&
                      record(recorded, count, 0, 0, true) &&
                      compare(recorded, " of the recorder's dump", count, runs, 0, 0) &&
                      compare(recorded + ".pexurec", " of the recorder's own form", count, runs, 0, 0);
    for (const std::string &file : {path, recorded, recorded + ".pexurec"}) std::remove(file.c_str());
    ::rmdir(name.data());
    return good ? 0 : 1;
}
