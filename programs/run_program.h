// Runs a DOS program on a new machine wired to the real world as the
// TAVRO_* settings say, and returns its exit code.
#pragma once

#include "pc/machine.h"

namespace programs {

using ProgramMain = int (*)(int argc, char** argv);

// What the program is wired to besides the clock, the files and the
// signals.  A tool the sysop runs from a shell or cron (the month's
// rollover) has no caller and no view.
struct Wiring {
  bool caller_lines = true;  // TAVRO_COM1..TAVRO_COM4 opened and wired to the COM ports
  bool sysop_view = true;    // the sysop's view on the terminal, as TAVRO_CONSOLE says
};

// Settings read: TAVRO_CLOCK (YYYY-MM-DDTHH:MM:SS[,fast]), TAVRO_CONSOLE.
// A bad setting is reported on standard error and gives exit code 1.
int run_program(int argc, char** argv, ProgramMain program, const pc::MachineOptions& options = {},
                const Wiring& wiring = {});

}  // namespace programs
