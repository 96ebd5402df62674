// The exported C functions of pexu_commands.h: arguments in, the C++
// commands run, texts copied out. No exception leaves a function here.
#include "pexu_commands.h"

#include "argument_table.h"
#include "bus_commands.h"
#include "bus_session.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <random>

namespace pexucmd {
namespace {

void copyOut(const std::string &text, char *out, int size) {
    if (out == nullptr || size <= 0) return;
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

// Run body; an exception becomes PEXU_CMD_FAILED with its text.
template <class Body>
int guarded(char *text, int size, Body body) {
    try {
        return body();
    } catch (const std::exception &e) {
        copyOut(std::string("internal error: ") + e.what(), text, size);
    } catch (...) {
        copyOut("internal error", text, size);
    }
    return PEXU_CMD_FAILED;
}

LinkOverrides overrides(int given, int port, int cs, int speedfactor, int pausefactor, int instance) {
    LinkOverrides o;
    if (given & PEXU_CMD_GIVEN(PEXU_CMD_PORT)) o.port = port;
    if (given & PEXU_CMD_GIVEN(PEXU_CMD_CS)) o.cs = cs;
    if (given & PEXU_CMD_GIVEN(PEXU_CMD_SPEEDFACTOR)) o.speedfactor = speedfactor;
    if (given & PEXU_CMD_GIVEN(PEXU_CMD_PAUSEFACTOR)) o.pausefactor = pausefactor;
    if (given & PEXU_CMD_GIVEN(PEXU_CMD_INSTANCE)) o.instance = instance;
    return o;
}

// Tunings and watches under way, by number.
template <class Job>
class Jobs {
public:
    int add(std::unique_ptr<Job> job) {
        jobs_[++last_] = std::move(job);
        return last_;
    }
    Job *find(int number) {
        const auto found = jobs_.find(number);
        return found == jobs_.end() ? nullptr : found->second.get();
    }
    void remove(int number) { jobs_.erase(number); }

private:
    std::map<int, std::unique_ptr<Job>> jobs_;
    int last_ = 0;
};

Jobs<Tuning> tunings;
Jobs<Watch> watches;

// A transfer or a configuration handshake on the bus of the link given.
using Exchange = int (*)(const LinkSettings &, int, int, int, std::string &);
int exchange(Exchange operation, const LinkOverrides &given, int device, int where, int value, int *reply,
             char *problem, int size) {
    return guarded(problem, size, [&] {
        std::string refused;
        const int status = withBus(given, refused, [&](const LinkSettings &link) {
            const int got = operation(link, device, where, value, refused);
            if (reply != nullptr) *reply = got;
            return got < 0 ? PEXU_CMD_FAILED : PEXU_CMD_OK;
        });
        copyOut(refused, problem, size);
        return status;
    });
}

// What a C caller passed, against the one table of ranges: the tool and the
// toolbox check what users type, but nothing else stops a number from
// reaching the bus code out of range (a device 99, a transactions count
// whose loop overflows). True, with the problem copied out, when one is.
struct Given {
    int argument;
    long long value;
};
bool refused(std::initializer_list<Given> arguments, char *problem, int size) {
    for (const Given &given : arguments) {
        const std::string why = checkValue(given.argument, given.value);
        if (why.empty()) continue;
        copyOut(why, problem, size);
        return true;
    }
    return false;
}

int noSuchJob(char *text, int size) {
    copyOut("no such tuning or watch (ended already?)", text, size);
    return PEXU_CMD_USAGE;
}

} // namespace
} // namespace pexucmd

using namespace pexucmd;

extern "C" PEXU_CMD_API int PEXU_CmdParseArgument(int argument, const char *text, int *value, char *problem,
                                                  int size) {
    return guarded(problem, size, [&] {
        long long parsed = 0;
        const std::string refused = checkArgument(argument, text != nullptr ? text : "", parsed);
        copyOut(refused, problem, size);
        if (!refused.empty()) return PEXU_CMD_USAGE;
        if (value != nullptr) *value = static_cast<int>(static_cast<std::uint32_t>(parsed));
        return PEXU_CMD_OK;
    });
}

extern "C" PEXU_CMD_API int PEXU_CmdParseRate(const char *text, int *rateMilli, char *problem, int size) {
    return guarded(problem, size, [&] {
        double rate = 0;
        const std::string refused = checkRate(text != nullptr ? text : "", rate);
        copyOut(refused, problem, size);
        if (!refused.empty()) return PEXU_CMD_USAGE;
        if (rateMilli != nullptr) *rateMilli = static_cast<int>(std::lround(rate * 1000));
        return PEXU_CMD_OK;
    });
}

extern "C" PEXU_CMD_API int PEXU_CmdResolveLink(int given, int port, int cs, int speedfactor, int pausefactor,
                                                int instance, int *settings, char *problem, int size) {
    return guarded(problem, size, [&] {
        std::string refused;
        const std::optional<LinkSettings> link =
            resolveLinkSettings(overrides(given, port, cs, speedfactor, pausefactor, instance), refused);
        copyOut(refused, problem, size);
        if (!link) return PEXU_CMD_USAGE;
        if (settings != nullptr) {
            settings[0] = link->port;
            settings[1] = link->cs;
            settings[2] = link->speedfactor;
            settings[3] = link->pausefactor;
        }
        return PEXU_CMD_OK;
    });
}

extern "C" PEXU_CMD_API int PEXU_CmdBind(int port, char *problem, int size) {
    return guarded(problem, size, [&] {
        std::string refused;
        const bool bound = bindBus(port, refused);
        copyOut(refused, problem, size);
        return bound ? PEXU_CMD_OK : PEXU_CMD_FAILED;
    });
}

extern "C" PEXU_CMD_API void PEXU_CmdRelease(void) { releaseBus(); }

extern "C" PEXU_CMD_API int PEXU_CmdBindingProblem(char *text, int size) {
    try {
        const std::string problem = bindingProblem();
        copyOut(problem, text, size);
        return problem.empty() ? 0 : 1;
    } catch (...) {
        copyOut("no port library can be bound: its report could not be read", text, size);
        return 1;
    }
}

extern "C" PEXU_CMD_API int PEXU_CmdScan(int given, int port, int cs, int instance, int *portProbed,
                                         int *present, char *problem, int size) {
    return guarded(problem, size, [&] {
        const LinkOverrides wanted = overrides(given, port, cs, 0, 0, instance);
        std::string refused;
        const int status = withBus(wanted, refused, [&](const LinkSettings &link) {
            if (portProbed != nullptr) *portProbed = link.port;
            const ScanResult found = scan(link, wanted.cs);
            if (present != nullptr) std::copy(found.begin(), found.end(), present);
            if (std::find(found.begin(), found.end(), true) != found.end()) return PEXU_CMD_OK;
            refused = noDeviceText(link);
            return PEXU_CMD_FAILED;
        });
        copyOut(refused, problem, size);
        return status;
    });
}

extern "C" PEXU_CMD_API int PEXU_CmdTransfer(int given, int port, int cs, int speedfactor, int pausefactor,
                                             int instance, int device, int endpoint, int value, int *reply,
                                             char *problem, int size) {
    return guarded(problem, size, [&] {
        if (refused({{PEXU_CMD_DEVICE, device}, {PEXU_CMD_ENDPOINT, endpoint}, {PEXU_CMD_VALUE, value}},
                    problem, size))
            return PEXU_CMD_USAGE;
        return exchange(transfer, overrides(given, port, cs, speedfactor, pausefactor, instance), device,
                        endpoint, value, reply, problem, size);
    });
}

extern "C" PEXU_CMD_API int PEXU_CmdConfig(int given, int port, int cs, int speedfactor, int pausefactor,
                                           int instance, int device, int address, int value, int *reply,
                                           char *problem, int size) {
    return guarded(problem, size, [&] {
        if (refused({{PEXU_CMD_DEVICE, device},
                     {PEXU_CMD_CONFIG_ADDRESS, address},
                     {PEXU_CMD_CONFIG_VALUE, value}},
                    problem, size))
            return PEXU_CMD_USAGE;
        return exchange(configure, overrides(given, port, cs, speedfactor, pausefactor, instance), device,
                        address, value, reply, problem, size);
    });
}

extern "C" PEXU_CMD_API int PEXU_CmdTuneStart(int given, int port, int cs, int instance, int device,
                                              int transactions, int maxSpeedfactor, int maxPausefactor,
                                              int seedGiven, int seed, int *job, char *text, int size) {
    return guarded(text, size, [&] {
        if (refused({{PEXU_CMD_DEVICE, device},
                     {PEXU_CMD_TRANSACTIONS, transactions},
                     {PEXU_CMD_MAX_SPEEDFACTOR, maxSpeedfactor},
                     {PEXU_CMD_MAX_PAUSEFACTOR, maxPausefactor}},
                    text, size))
            return PEXU_CMD_USAGE;
        const LinkOverrides wanted = overrides(given, port, cs, 0, 0, instance);
        std::string said;
        const int status = withBus(wanted, said, [&](const LinkSettings &link) {
            const std::uint32_t start = seedGiven ? static_cast<std::uint32_t>(seed)
                                                  : static_cast<std::uint32_t>(std::random_device{}());
            auto tuning =
                std::make_unique<Tuning>(link, wanted.instance, device,
                                         Tuning::Limits{transactions, maxSpeedfactor, maxPausefactor}, start);
            said = tuning->heading();
            const int number = tunings.add(std::move(tuning));
            if (job != nullptr) *job = number;
            return PEXU_CMD_OK;
        });
        copyOut(said, text, size);
        return status;
    });
}

extern "C" PEXU_CMD_API int PEXU_CmdTuneStep(int job, int budget, int *timing, char *text, int size) {
    try {
        copyOut("", text, size);
        Tuning *tuning = tunings.find(job);
        if (tuning == nullptr) return PEXU_CMD_TUNE_OVER;
        TryResult result;
        int done = 0, total = 0;
        const Tuning::Step step = tuning->step(std::max(budget, 1), result, done, total);
        if (step == Tuning::Step::Over) return PEXU_CMD_TUNE_OVER;
        if (timing != nullptr) {
            const bool finished = step == Tuning::Step::Finished;
            timing[0] = result.timing.speedfactor;
            timing[1] = result.timing.pausefactor;
            timing[2] = !finished || result.ok ? 1 : 0;
            timing[3] = finished ? result.failedAt : 0;
            timing[4] = done;
            timing[5] = total;
        }
        if (step == Tuning::Step::Running) return PEXU_CMD_TUNE_TRYING;
        copyOut(tuning->describe(result), text, size);
        return PEXU_CMD_TUNE_TRIED;
    } catch (...) {
        copyOut("internal error", text, size);
        return PEXU_CMD_TUNE_OVER;
    }
}

extern "C" PEXU_CMD_API int PEXU_CmdTuneResult(int job, int *result, char *text, int size) {
    return guarded(text, size, [&] {
        const Tuning *tuning = tunings.find(job);
        if (tuning == nullptr) return noSuchJob(text, size);
        if (result != nullptr) {
            result[0] = tuning->timing().speedfactor;
            result[1] = tuning->timing().pausefactor;
            result[2] = static_cast<int>(tuning->seed());
        }
        copyOut(tuning->resultText(), text, size);
        return tuning->found() ? PEXU_CMD_OK : PEXU_CMD_FAILED;
    });
}

extern "C" PEXU_CMD_API int PEXU_CmdTuneWrite(int job, char *text, int size) {
    return guarded(text, size, [&] {
        const Tuning *tuning = tunings.find(job);
        if (tuning == nullptr) return noSuchJob(text, size);
        std::string said;
        const bool written = tuning->write(said);
        copyOut(said, text, size);
        return written ? PEXU_CMD_OK : PEXU_CMD_FAILED;
    });
}

extern "C" PEXU_CMD_API void PEXU_CmdTuneEnd(int job) { tunings.remove(job); }

extern "C" PEXU_CMD_API int PEXU_CmdWatchStart(int given, int port, int cs, int speedfactor, int pausefactor,
                                               int instance, int device, int endpoint, int rateMilli,
                                               int *job, char *problem, int size) {
    return guarded(problem, size, [&] {
        if (refused({{PEXU_CMD_DEVICE, device}, {PEXU_CMD_ENDPOINT, endpoint}}, problem, size))
            return PEXU_CMD_USAGE;
        const std::string badRate = checkRateMilli(rateMilli);
        if (!badRate.empty()) {
            copyOut(badRate, problem, size);
            return PEXU_CMD_USAGE;
        }
        std::string refused;
        const int status =
            withBus(overrides(given, port, cs, speedfactor, pausefactor, instance), refused,
                    [&](const LinkSettings &link) {
                        const int number =
                            watches.add(std::make_unique<Watch>(link, device, endpoint, rateMilli / 1000.0));
                        if (job != nullptr) *job = number;
                        return PEXU_CMD_OK;
                    });
        copyOut(refused, problem, size);
        return status;
    });
}

extern "C" PEXU_CMD_API int PEXU_CmdWatchSample(int job, int room, int waitMilliseconds, int *milliseconds,
                                                int *values) {
    try {
        Watch *watch = watches.find(job);
        if (watch == nullptr || room <= 0) return 0;
        const std::vector<Watch::Reading> taken =
            watch->sample(room, std::chrono::milliseconds(std::max(waitMilliseconds, 0)));
        for (std::size_t i = 0; i < taken.size(); ++i) {
            if (milliseconds != nullptr)
                milliseconds[i] = static_cast<int>(std::lround(taken[i].seconds * 1000));
            if (values != nullptr) values[i] = taken[i].value;
        }
        return static_cast<int>(taken.size());
    } catch (...) {
        return 0;
    }
}

extern "C" PEXU_CMD_API int PEXU_CmdWatchSummary(int job, int *counts, char *text, int size) {
    return guarded(text, size, [&] {
        const Watch *watch = watches.find(job);
        if (watch == nullptr) return noSuchJob(text, size);
        if (counts != nullptr) {
            counts[0] = watch->readings();
            counts[1] = watch->failures();
            counts[2] = static_cast<int>(std::lround(watch->rateReached() * 1000));
        }
        copyOut(watch->failureText(), text, size);
        return watch->failures() > 0 ? PEXU_CMD_FAILED : PEXU_CMD_OK;
    });
}

extern "C" PEXU_CMD_API void PEXU_CmdWatchEnd(int job) { watches.remove(job); }
