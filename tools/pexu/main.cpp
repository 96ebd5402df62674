// pexu: talk to devices on the nibble bus from the command line, for
// bringing a device up before it goes into a diagram.
#include "arguments.h"
#include "commands.h"
#include "console.h"

#define PEXU_NO_SCICOS
#include "pexu.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#ifndef PEXU_VERSION
#define PEXU_VERSION "unknown"
#endif

namespace pexucli {
namespace {

// Separates the commands of a chain on the command line.
constexpr const char *kChainSeparator = "+";

// One command of the command line, parsed by a program of its own.
struct Invocation {
    CLI::App program{"Talk to devices on the parallel-port nibble bus", "pexu"};
    Context context;
    std::vector<Command> commands;
};

std::unique_ptr<Invocation> makeInvocation() {
    auto invocation = std::make_unique<Invocation>();
    CLI::App &program = invocation->program;
    program.set_version_flag("--version", "pexu " PEXU_VERSION);
    program.require_subcommand(1);
    program.footer(
        "Link settings not given as options come from pexusettings.conf in the current folder "
        "(pexu_port, pexu_cs, pexu_speedfactor, pexu_pausefactor; with --instance N the keys "
        "pexu_port<N>, ... take precedence), else 888, 1, 10, 50.\n"
        "Commands joined by \" + \" run one after the other with one binding of the port, e.g. "
        "pexu write 1 2 0x1234 + read 1 2; the chain stops at the first command that fails.\n"
        "Exit status: 0 success, 1 the device or the port failed, 2 usage error.");
    Context &context = invocation->context;
    invocation->commands = {
        addScanCommand(program, context),  addReadCommand(program, context),
        addWriteCommand(program, context), addConfigCommand(program, context),
        addWatchCommand(program, context), addTuneCommand(program, context),
        addDoctorCommand(program, context),
    };
    return invocation;
}

// The words of each command in a chain (argv without the program name).
std::vector<std::vector<std::string>> splitChain(int argc, char **argv) {
    std::vector<std::vector<std::string>> chain(1);
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == kChainSeparator)
            chain.emplace_back();
        else
            chain.back().push_back(argv[i]);
    }
    return chain;
}

// Parse one command; -1 when it parsed, else the exit status (help and
// version end the program successfully, anything else is a usage error).
int parse(Invocation &invocation, std::vector<std::string> words) {
    CLI::App &program = invocation.program;
    // CLI11 would only say that a subcommand is required.
    std::string names;
    bool known = false;
    for (const Command &command : invocation.commands) {
        names += (names.empty() ? "" : ", ") + command.app->get_name();
        known = known || (!words.empty() && words[0] == command.app->get_name());
    }
    if (!known && (words.empty() || words[0].empty() || words[0][0] != '-')) {
        const std::string what = words.empty() ? std::string("no command given")
                                               : "'" + words[0] + "' is not a command";
        return report(kUsageError, what + " (commands: " + names + "); see 'pexu --help'");
    }
    try {
        // CLI11 takes the words in reverse order.
        std::vector<std::string> reversed(words.rbegin(), words.rend());
        program.parse(reversed);
    } catch (const CLI::CallForHelp &e) {
        return program.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return program.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return program.exit(e);
    } catch (const CLI::ParseError &e) {
        std::fprintf(stderr, "pexu: %s\nRun 'pexu --help' or 'pexu COMMAND --help' for usage.\n",
                     e.what());
        return kUsageError;
    }
    return -1;
}

int run(const Invocation &invocation) {
    for (const Command &command : invocation.commands)
        if (command.app->parsed()) return command.run(invocation.context);
    return report(kUsageError, "no command given");
}

} // namespace
} // namespace pexucli

int main(int argc, char **argv) {
    using namespace pexucli;
    // Every command is checked before the first one touches the bus.
    std::vector<std::unique_ptr<Invocation>> chain;
    for (const std::vector<std::string> &words : splitChain(argc, argv)) {
        chain.push_back(makeInvocation());
        const int status = parse(*chain.back(), words);
        if (status >= 0) return status;
    }
    int status = kSuccess;
    for (const std::unique_ptr<Invocation> &invocation : chain) {
        status = run(*invocation);
        if (status != kSuccess) break;
    }
    PEXU_Close(); // commands leave the binding for the next one in the chain
    return status;
}
