// pexu: talk to devices on the nibble bus from the command line, for
// bringing a device up before it goes into a diagram.
#include "arguments.h"
#include "commands.h"
#include "console.h"
#include "record_option.h"
#include "pexu_setting_ranges.h"
#include "pexu_settings_keys.h"

#define PEXU_NO_SCICOS
#include "pexu.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#ifndef PEXU_VERSION
#  define PEXU_VERSION "unknown"
#endif

namespace pexucli {
namespace {

// Separates the commands of a chain on the command line.
constexpr const char *kChainSeparator = "+";
// Taken from anywhere on the line, for the whole run.
constexpr const char *kJsonFlag = "--json";

// One command of the command line, parsed by a program of its own.
struct Invocation {
    CLI::App program{"Talk to devices on the parallel-port nibble bus", "pexu"};
    Context context;
    std::vector<Command> commands;
    std::string name; // the command chosen, once known
    // Where CLI11 puts --json and --record when they come later on the line
    // than main takes them from: they must live as long as the parser.
    bool jsonListed = false;
    std::string recordingListed;
};

// Where the link settings come from, with the keys of the library's table.
std::string settingsHelp() {
    std::string globals, fallbacks;
    for (const pexu::SettingKeys &keys : pexu::kSettingKeys)
        globals += (globals.empty() ? "" : ", ") + std::string(keys.global);
    for (const pexu::SettingRange &range : pexu::kSettingRanges)
        fallbacks += (fallbacks.empty() ? "" : ", ") + std::to_string(range.fallback);
    std::string instancePort = pexu::kSettingKeys[pexu::kPortSetting].deviceInstance;
    instancePort.replace(instancePort.find("%d"), 2, "<N>");
    return std::string("Link settings not given as options come from ") + pexu::kSettingsFile +
           " in the current folder (" + globals + "; with --instance N the keys " + instancePort +
           ", ... take precedence), else " + fallbacks + ".";
}

std::unique_ptr<Invocation> makeInvocation(bool json) {
    auto invocation = std::make_unique<Invocation>();
    CLI::App &program = invocation->program;
    program.set_version_flag("-V,--version", "pexu " PEXU_VERSION);
    // Both taken off the line before parsing; listed for the help.
    program.add_flag(kJsonFlag, invocation->jsonListed,
                     "Print the run's result as one JSON object (anywhere on the line)");
    program
        .add_option(kRecordOption, invocation->recordingListed,
                    "Record every port access of the run to FILE, a Value Change Dump made at the run's end "
                    "(before the command)")
        ->type_name("FILE");
    program.require_subcommand(0, 1);
    program.get_formatter()->label("SUBCOMMAND", "COMMAND");
    program.footer(settingsHelp() +
                   "\nCommands joined by \" + \" run one after the other with one binding of the port, e.g. "
                   "pexu write 1 2 0x1234 + read 1 2; the chain stops at the first command that fails.\n"
                   "Exit status: 0 success, 1 the device or the port failed, 2 usage error.");
    Context &context = invocation->context;
    context.json = json;
    invocation->commands = {
        addScanCommand(program, context),   addReadCommand(program, context),
        addWriteCommand(program, context),  addConfigCommand(program, context),
        addWatchCommand(program, context),  addTuneCommand(program, context),
        addDoctorCommand(program, context), addRecordingCommand(program, context),
    };
    for (const Command &command : invocation->commands) command.app->group("Commands");
    // After the commands, which would otherwise each inherit it.
    program.set_help_all_flag("--help-all", "Print the help of every command");
    return invocation;
}

// The words of each command in a chain (argv without the program name and
// without --json).
std::vector<std::vector<std::string>> splitChain(int argc, char **argv) {
    std::vector<std::vector<std::string>> chain(1);
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == kChainSeparator)
            chain.emplace_back();
        else if (word != kJsonFlag)
            chain.back().push_back(word);
    }
    return chain;
}

bool jsonRequested(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == kJsonFlag) return true;
    return false;
}

std::string didYouMean(const std::string &word, const std::vector<std::string> &names) {
    const std::string guess = closestMatch(word, names);
    return guess.empty() ? std::string() : "; did you mean '" + guess + "'?";
}

std::vector<std::string> commandNames(const Invocation &invocation) {
    std::vector<std::string> names;
    for (const Command &command : invocation.commands) names.push_back(command.app->get_name());
    return names;
}

std::vector<std::string> optionNames(const CLI::App &app) {
    std::vector<std::string> names;
    for (const CLI::Option *option : app.get_options()) {
        for (const std::string &name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string &name : option->get_snames()) names.push_back("-" + name);
    }
    return names;
}

std::string joined(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// What a word before the command is, when it is neither help nor version.
std::string unknownFirstWord(const Invocation &invocation, const std::vector<std::string> &words) {
    if (words.empty() || words[0].empty())
        return "no command given (commands: " + joined(commandNames(invocation)) + ")";
    const std::string &word = words[0];
    if (word[0] == '-')
        return "'" + word + "' is not an option of pexu" + didYouMean(word, optionNames(invocation.program));
    return "'" + word + "' is not a command (commands: " + joined(commandNames(invocation)) + ")" +
           didYouMean(word, commandNames(invocation));
}

// CLI11 says only that an argument was not expected; name the option meant.
std::string explainExtras(const Invocation &invocation, const CLI::ParseError &error) {
    for (const Command &command : invocation.commands) {
        if (!command.app->parsed()) continue;
        for (const std::string &extra : command.app->remaining())
            if (!extra.empty() && extra[0] == '-')
                return "'" + extra + "' is not an option of " + command.app->get_name() +
                       didYouMean(extra.substr(0, extra.find('=')), optionNames(*command.app));
    }
    return error.what();
}

// A help or version text, as the run's result.
int printInformation(const Invocation &invocation, const char *key, const std::string &text) {
    if (!invocation.context.json) {
        std::printf("%s", text.c_str());
        return kSuccess;
    }
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
    setResultFields(JsonObject().add(key, trimmed));
    return kSuccess;
}

// Parse one command; -1 when it parsed, else the exit status (help and
// version end the program successfully, anything else is a usage error).
int parse(Invocation &invocation, const std::vector<std::string> &words) {
    CLI::App &program = invocation.program;
    const std::vector<std::string> names = commandNames(invocation);
    const bool known = !words.empty() && std::find(names.begin(), names.end(), words[0]) != names.end();
    if (known) invocation.name = words[0];
    const bool information =
        !words.empty() && (words[0] == "-h" || words[0] == "--help" || words[0] == "--help-all" ||
                           words[0] == "-V" || words[0] == "--version");
    if (!known && !information) return report(kUsageError, unknownFirstWord(invocation, words));
    try {
        // CLI11 takes the words in reverse order.
        std::vector<std::string> reversed(words.rbegin(), words.rend());
        program.parse(reversed);
    } catch (const CLI::CallForHelp &) {
        return printInformation(invocation, "help", program.help());
    } catch (const CLI::CallForAllHelp &) {
        return printInformation(invocation, "help", program.help("", CLI::AppFormatMode::All));
    } catch (const CLI::CallForVersion &) {
        return printInformation(invocation, "version",
                                invocation.context.json ? PEXU_VERSION : "pexu " PEXU_VERSION "\n");
    } catch (const CLI::ExtrasError &e) {
        report(kUsageError, explainExtras(invocation, e));
        std::fprintf(stderr, "Run 'pexu --help' or 'pexu COMMAND --help' for usage.\n");
        return kUsageError;
    } catch (const CLI::ParseError &e) {
        report(kUsageError, e.what());
        std::fprintf(stderr, "Run 'pexu --help' or 'pexu COMMAND --help' for usage.\n");
        return kUsageError;
    }
    return -1;
}

int run(const Invocation &invocation) {
    for (const Command &command : invocation.commands)
        if (command.app->parsed()) return command.run(invocation.context);
    return report(kUsageError, "no command given");
}

// The run's one JSON object: "ok", "error" and "command" first, then the
// command's own keys (for a chain: each command's object under "results").
JsonObject resultObject(int status, const std::string &failure, const std::string &command) {
    JsonObject object;
    object.add("ok", status == kSuccess);
    if (status == kSuccess)
        object.addNull("error");
    else
        object.add("error", failure.empty() ? std::string("failed") : failure);
    if (command.empty())
        object.addNull("command");
    else
        object.add("command", command);
    return object;
}

} // namespace
} // namespace pexucli

int main(int argc, char **argv) {
    using namespace pexucli;
    const bool json = jsonRequested(argc, argv);
    // --json may stand anywhere, also before --record, which must lead.
    std::vector<char *> words(argv, argv + argc);
    words.erase(std::remove_if(words.begin() + 1, words.end(),
                               [](const char *word) { return std::string(word) == kJsonFlag; }),
                words.end());
    words.push_back(nullptr);
    int wordCount = static_cast<int>(words.size()) - 1;
    std::string recording, recordingProblem;
    if (!takeRecordOption(wordCount, words.data(), recording, recordingProblem) ||
        (!recording.empty() && !recordTo(recording, recordingProblem))) {
        startCommand();
        const int status = report(kUsageError, recordingProblem);
        if (json) printJson(resultObject(status, commandFailure(), ""));
        return status;
    }
    const std::vector<std::vector<std::string>> commandLine = splitChain(wordCount, words.data());
    // Every command is checked before the first one touches the bus.
    std::vector<std::unique_ptr<Invocation>> chain;
    for (const std::vector<std::string> &commandWords : commandLine) {
        chain.push_back(makeInvocation(json));
        startCommand();
        const int status = parse(*chain.back(), commandWords);
        if (status < 0) continue;
        if (json)
            printJson(resultObject(status, commandFailure(), chain.back()->name).append(resultFields()));
        return status;
    }
    int status = kSuccess;
    std::string failure;
    std::vector<std::string> results;
    for (const std::unique_ptr<Invocation> &invocation : chain) {
        startCommand();
        status = run(*invocation);
        failure = commandFailure();
        results.push_back(resultObject(status, failure, invocation->name).append(resultFields()).text());
        if (status != kSuccess) break;
    }
    PEXU_CmdRelease(); // commands leave the binding for the next one in the chain
    if (json && chain.size() == 1)
        std::printf("%s\n", results.front().c_str());
    else if (json) // the chain's outcome is that of the command it stopped at
        printJson(resultObject(status, failure, "chain").addRaw("results", jsonArray(results)));
    return status;
}
