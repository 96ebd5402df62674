// Real-time clock block: an event source paced by the library's pacer. Its
// first event output comes back to its own event input (inside the block
// as the palette gives it), so each activation is one step: wait for the
// step's wall-clock deadline, then fire the second event output at once for
// the blocks it drives, and schedule the next step. Its two outputs are the
// step's lateness in seconds and the overrun count.
#include "pacer.h"
#include "pexu_block.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace {

using pexu::LatenessRecord;
using pexu::Pacer;

// rpar and ipar of the block.
constexpr int kRparPeriod = 0; // schedule seconds between events
// rpar[1], the schedule time of the first event, is read by Scicos (the
// block's first firing), not here.
constexpr int kRparScale = 2;  // wall seconds per schedule second
constexpr int kRparMargin = 3; // seconds spun before each deadline
constexpr int kRparCount = 4;
constexpr int kIparPolicy = 0;   // overrun policy
constexpr int kIparPriority = 1; // 0: normal, 1 to 99: real-time priority
constexpr int kIparCount = 2;

constexpr int kNextStepOutput = 0; // back to the block's own input
constexpr int kTickOutput = 1;     // to the blocks the diagram paces
constexpr int kLatenessOutput = 0;
constexpr int kOverrunOutput = 1;
constexpr int kHighestPriority = 99;
constexpr double kNanosecondsPerMicrosecond = 1000;
constexpr int kWhySize = 320;

// One block's run, in a record from the host allocator held in work[0].
struct RealTimeClock {
    pexu::PacerTiming timing;
    int priority;
    bool priorityRaised;
    char priorityRefusal[kWhySize];
    alignas(Pacer) unsigned char pacerSpace[sizeof(Pacer)];
    Pacer *pacer;     // made at the first step: the schedule starts there
    bool stepPending; // paced at flag 1, its events not given yet
    Pacer::Step step;
    std::int64_t periods;
    LatenessRecord lateness;
};

RealTimeClock *clockOf(const scicos_block *block) { return static_cast<RealTimeClock *>(block->work[0]); }

// The pacer's timing from rpar and ipar (the schedule starts at the
// block's first event: its offset is Scicos's, not the pacer's).
pexu::PacerTiming timingOf(const scicos_block *block) {
    pexu::PacerTiming timing;
    timing.period = block->rpar[kRparPeriod];
    timing.scale = block->rpar[kRparScale];
    timing.margin = block->rpar[kRparMargin];
    timing.policy = static_cast<pexu::OverrunPolicy>(block->ipar[kIparPolicy]);
    return timing;
}

// The refusal of the block's parameters, null when they are valid.
const char *parametersProblem(const scicos_block *block) {
    if (block->nrpar < kRparCount || block->nipar < kIparCount) return "block parameters too short";
    if (const char *problem = pexu::timingProblem(timingOf(block))) return problem;
    if (block->ipar[kIparPriority] < 0 || block->ipar[kIparPriority] > kHighestPriority)
        return "the priority must be 0 (normal) or 1 to 99";
    if (block->nevout < 2) return "the block needs its two event outputs";
    return nullptr;
}

bool parametersValid(const scicos_block *block) {
    const char *problem = parametersProblem(block);
    if (problem == nullptr) return true;
    pexu::consoleLine("PEXU-RT-Error: %s; the block gives no events\n", problem);
    return false;
}

void init(scicos_block *block) {
    block->work[0] = nullptr;
    if (!parametersValid(block)) return;
    void *space = pexu::allocateFromHost(sizeof(RealTimeClock));
    if (space == nullptr) {
        pexu::consoleLine("PEXU-RT-Error: the block got no memory from the host; it gives no events\n");
        return;
    }
    auto *clock = new (space) RealTimeClock{};
    block->work[0] = clock;
    clock->timing = timingOf(block);
    clock->priority = block->ipar[kIparPriority];
    if (clock->priority == 0) return;
    clock->priorityRaised =
        pexu::activePacing().raisePriority(clock->priority, clock->priorityRefusal, kWhySize);
    if (!clock->priorityRaised)
        pexu::consoleLine("PEXU-RT: %s; the run goes on at normal priority\n", clock->priorityRefusal);
}

// Wait for this activation's deadline, once per activation.
void pace(RealTimeClock &clock) {
    if (clock.stepPending) return;
    if (clock.pacer == nullptr)
        clock.pacer = new (clock.pacerSpace) Pacer(pexu::activePacing(), clock.timing);
    clock.pacer->wait(Pacer::kNoLimit, clock.step);
    clock.lateness.add(clock.step.lateness);
    ++clock.periods;
    clock.stepPending = true;
}

void out(scicos_block *block) {
    RealTimeClock *clock = clockOf(block);
    if (clock == nullptr) return;
    pace(*clock);
    double *lateness =
        block->nout > kLatenessOutput ? GetRealOutPortPtrs(block, kLatenessOutput + 1) : nullptr;
    double *overruns = block->nout > kOverrunOutput ? GetRealOutPortPtrs(block, kOverrunOutput + 1) : nullptr;
    if (lateness != nullptr) *lateness = static_cast<double>(clock->step.lateness) * 1e-9;
    if (overruns != nullptr) *overruns = static_cast<double>(clock->pacer->overruns());
}

// The tick now, and the next step where the policy puts it: one period on,
// or after an overrun with skipping, the first deadline still ahead.
void events(scicos_block *block) {
    RealTimeClock *clock = clockOf(block);
    if (clock == nullptr) return;
    pace(*clock);
    clock->stepPending = false;
    const double steps = static_cast<double>(clock->pacer->nextIndex() - clock->step.index);
    block->evout[kNextStepOutput] = steps * clock->timing.period;
    block->evout[kTickOutput] = 0;
}

void in(scicos_block *) {}

// "1 ms", "250 us", "2 s".
void describePeriod(double period, char *text, std::size_t size) {
    if (period >= 1)
        std::snprintf(text, size, "%g s", period);
    else if (period >= 1e-3)
        std::snprintf(text, size, "%g ms", period * 1e3);
    else
        std::snprintf(text, size, "%g us", period * 1e6);
}

long long microseconds(std::int64_t nanoseconds) {
    return std::llround(static_cast<double>(nanoseconds) / kNanosecondsPerMicrosecond);
}

void reportRun(const RealTimeClock &clock) {
    char period[32];
    describePeriod(clock.timing.period, period, sizeof period);
    char priority[96];
    const char *kind = pexu::activePacing().priorityName;
    if (clock.priority == 0)
        std::snprintf(priority, sizeof priority, "normal");
    else if (clock.priorityRaised)
        std::snprintf(priority, sizeof priority, "%s %d", kind, clock.priority);
    else
        std::snprintf(priority, sizeof priority, "normal (%s not permitted)", kind);
    const long long overruns = clock.pacer != nullptr ? clock.pacer->overruns() : 0;
    pexu::consoleLine("PEXU-RT: %lld periods of %s: late median %lld us, p99 %lld us, max %lld us; "
                      "%lld overrun%s; priority: %s\n",
                      static_cast<long long>(clock.periods), period,
                      microseconds(clock.lateness.quantile(0.5)), microseconds(clock.lateness.quantile(0.99)),
                      microseconds(clock.lateness.maximum()), overruns, overruns == 1 ? "" : "s", priority);
}

void end(scicos_block *block) {
    RealTimeClock *clock = clockOf(block);
    if (clock == nullptr) return;
    reportRun(*clock);
    if (clock->pacer != nullptr) clock->pacer->~Pacer(); // the system's timer as it was
    if (clock->priorityRaised) pexu::activePacing().restorePriority();
    clock->~RealTimeClock();
    pexu::releaseToHost(clock);
    block->work[0] = nullptr;
}

constexpr pexu::BlockHandlers kHandlers = {init, in, out, end, events};

} // namespace

extern "C" PEXU_API void pexu_rt_fnc(scicos_block *block, int flag) {
    pexu::dispatch(kHandlers, block, flag);
}
