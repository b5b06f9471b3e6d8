// Runs a DOS program on a new machine wired to the real world as the
// TAVRO_* settings say, and returns its exit code.
#pragma once

#include "pc/machine.h"

namespace programs {

using ProgramMain = int (*)(int argc, char** argv);

// Settings read: TAVRO_CLOCK (YYYY-MM-DDTHH:MM:SS[,fast]), TAVRO_CONSOLE.
// A bad setting is reported on standard error and gives exit code 1.
int run_program(int argc, char** argv, ProgramMain program, const pc::MachineOptions& options = {});

}  // namespace programs
