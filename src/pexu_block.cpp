// Flag dispatch, link-settings resolution and console lines of both blocks.
#include "pexu_block.h"

#include "c_boundary.h"
#include "pexu_setting_ranges.h"

#include <cstdarg>
#include <cstdio>

namespace pexu {
namespace {

const HostLookup *activeHostLookup = nullptr; // null: the platform's

// Blocks between their init and their end, for PEXU_RunningBlocks().
int runningBlocks = 0;

const HostLookup &hostLookup() {
    return activeHostLookup != nullptr ? *activeHostLookup : platformHostLookup();
}

// Kept once found; looked for again at the next use while not found, since
// the host may load its libraries after libpexu.
HostAllocator foundAllocator{};
HostConsole foundConsole{};

const HostAllocator &hostAllocator() {
    if (foundAllocator.allocate == nullptr) foundAllocator = hostLookup().allocator();
    return foundAllocator;
}

const HostConsole &hostConsole() {
    if (foundConsole.print == nullptr || foundConsole.mode == nullptr) foundConsole = hostLookup().console();
    return foundConsole;
}

// In the GUI mode standard output is not the console window (lost
// altogether in a Windows GUI Scilab): the line goes there too. In the
// command-line modes the host's print writes to standard output itself.
bool consoleWindowIsElsewhere(const HostConsole &console) {
    return console.print != nullptr && console.mode != nullptr && console.mode() == kHostModeGui;
}

const char *kindName(BlockKind kind) { return kind == BlockKind::Device ? "Device" : "Endpoint"; }

// The ipar values are the fallbacks; the file's values, global keys then
// the block's instance keys, override them. A value the dialogs would
// refuse (a timing factor of 2147483647 holds the bus for hours) is not
// used: the value in force stays, and the key is noted.
void resolve(LinkSettings &settings, const int *ipar, BlockKind kind, SettingRefusals &refused) {
    LinkRequest request;
    request.fallback = {ipar[kIparPort], ipar[kIparCs], ipar[kIparSpeedfactor], ipar[kIparPausefactor]};
    request.column = kind == BlockKind::Device ? InstanceColumn::Device : InstanceColumn::Endpoint;
    request.instance = ipar[kIparInstance];
    request.policy = OutOfRange::KeepInForce;
    refused = resolveLink(request);
    settings = refused.settings;
    char suffix[kSettingKeyBufferSize];
    std::snprintf(suffix, sizeof suffix, "%d", request.instance);
    PEXU_WriteConfigFile(kDefaultsFile, suffix, settings.port, settings.cs, settings.speedfactor,
                         settings.pausefactor);
}

} // namespace

void dispatch(const BlockHandlers &handlers, scicos_block *block, int flag) {
    // The handlers reach the port only through the guarded bus functions;
    // the guard here keeps the host's entry points exception-free whatever
    // a handler comes to do.
    guarded([&] {
        switch (flag) {
        case OutputUpdate: handlers.out(block); break;
        case StateUpdate: handlers.in(block); break;
        case OutputEventTiming:
            if (handlers.events != nullptr) handlers.events(block);
            break;
        case Initialization:
            ++runningBlocks;
            handlers.init(block);
            break;
        case Ending:
            handlers.end(block);
            // A host that ends a block it never started leaves the count alone.
            if (runningBlocks > 0) --runningBlocks;
            break;
        default: break;
        }
    });
}

bool parametersComplete(scicos_block *block, BlockKind kind, int parameterCount) {
    block->work[0] = nullptr;
    // Reading past the host's vector would take garbage for addresses and
    // values; such a block does nothing for the rest of the run.
    if (block->nipar >= parameterCount) return true;
    consoleLine("PEXU-IO-Error: %s block parameters too short (%d integers, %d needed)\n", kindName(kind),
                block->nipar, parameterCount);
    return false;
}

LinkSettings *initLinkSettings(scicos_block *block, BlockKind kind, SettingRefusals &refused) {
    refused.refusals = 0;
    auto *settings = static_cast<LinkSettings *>(allocateFromHost(sizeof(LinkSettings)));
    if (settings == nullptr) {
        consoleLine("PEXU-IO-Error: %s block got no memory from the host for its link settings\n",
                    kindName(kind));
        return nullptr;
    }
    block->work[0] = settings;
    resolve(*settings, block->ipar, kind, refused);
    return settings;
}

void reportRefusals(const SettingRefusals &refused) {
    for (int i = 0; i < refused.refusals; ++i) {
        const SettingRefusal &refusal = refused.refused[i];
        const SettingRange &range = settingRange(refusal.setting);
        consoleLine("              %s: %s=%d is outside %d to %d, not used\n", kSettingsFile, refusal.key,
                    refusal.value, range.lowest, range.highest);
    }
}

LinkSettings *linkSettingsOf(const scicos_block *block) {
    return static_cast<LinkSettings *>(block->work[0]);
}

void releaseLinkSettings(scicos_block *block) {
    releaseToHost(block->work[0]);
    block->work[0] = nullptr;
}

void *allocateFromHost(std::size_t size) {
    const HostAllocator &allocator = hostAllocator();
    return allocator.allocate != nullptr ? allocator.allocate(size) : nullptr;
}

void releaseToHost(void *record) {
    if (record == nullptr) return;
    // The record came from this allocator: it is kept once found.
    const HostAllocator &allocator = hostAllocator();
    if (allocator.release != nullptr) allocator.release(record);
}

void consoleLine(const char *format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list again;
    va_copy(again, arguments);
    std::vfprintf(stdout, format, arguments);
    std::fflush(stdout);
    const HostConsole &console = hostConsole();
    if (consoleWindowIsElsewhere(console)) {
        char line[kConsoleLineSize];
        std::vsnprintf(line, sizeof line, format, again);
        console.print("%s", line);
    }
    va_end(again);
    va_end(arguments);
}

void replaceHostLookup(const HostLookup *lookup) {
    activeHostLookup = lookup;
    foundAllocator = HostAllocator{};
    foundConsole = HostConsole{};
}

} // namespace pexu

extern "C" PEXU_API int PEXU_RunningBlocks(void) { return pexu::runningBlocks; }
