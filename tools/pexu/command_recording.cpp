// pexu recording FILE: the dump of a recording whose end did not make one
// (its process was killed or crashed, or the dump did not fit), from the
// recorder's own form in FILE.pexurec.
#include "commands.h"
#include "console.h"

#include "recording_conversion.h"

#include <cstdio>
#include <memory>

namespace pexucli {
namespace {

int makeDump(const std::string &file, const Context &context) {
    std::string dump, why;
    pexurec::ConversionResult result;
    if (!pexurec::finishLeftRecording(file, dump, result, why)) return report(kDeviceFailed, why);
    if (!result.damage.empty()) report(kSuccess, result.damage + "; the dump holds what comes before");
    if (context.json) {
        setResultFields(JsonObject()
                            .add("dump", dump)
                            .add("events", static_cast<long long>(result.events))
                            .add("rebinds", static_cast<long long>(result.rebinds)));
        return kSuccess;
    }
    std::printf("%s: %llu port accesses and events, %llu re-bindings\n", dump.c_str(),
                static_cast<unsigned long long>(result.events),
                static_cast<unsigned long long>(result.rebinds));
    return kSuccess;
}

} // namespace

Command addRecordingCommand(CLI::App &program, Context &) {
    CLI::App *app = program.add_subcommand(
        "recording", "Make the Value Change Dump FILE of a recording that ended without one (a killed or "
                     "crashed process): from the recorder's own form in FILE.pexurec");
    auto file = std::make_shared<std::string>();
    app->add_option("FILE", *file, "The recording's dump (or its .pexurec file)")->required();
    return {app, [file](const Context &given) { return makeDump(*file, given); }};
}

} // namespace pexucli
