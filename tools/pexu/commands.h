// Each command adds itself to the program's command line and hands back
// what to run when it is chosen.
#ifndef PEXUCLI_COMMANDS_H
#define PEXUCLI_COMMANDS_H

#include "arguments.h"

namespace pexucli {

// Room for a text the commands library hands back.
constexpr int kTextSize = 4096;

Command addScanCommand(CLI::App &program, Context &context);
Command addReadCommand(CLI::App &program, Context &context);
Command addWriteCommand(CLI::App &program, Context &context);
Command addConfigCommand(CLI::App &program, Context &context);
Command addWatchCommand(CLI::App &program, Context &context);
Command addTuneCommand(CLI::App &program, Context &context);
Command addDoctorCommand(CLI::App &program, Context &context);
Command addRecordingCommand(CLI::App &program, Context &context);

} // namespace pexucli

#endif /* PEXUCLI_COMMANDS_H */
