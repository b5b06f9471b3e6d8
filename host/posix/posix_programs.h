// The programs DOS starts, on a POSIX host: fork and execve, the program in
// its own process group as the terminal's foreground job (so that Ctrl-C
// there reaches it and not the PC), with default signal actions, no signal
// held back and no descriptor but its standard three.  While it runs the
// PC's `stop` is asked ten times a second and after every signal; a program
// stopped so is sent SIGHUP (its whole process group, as a terminal's
// hang-up would) and SIGKILL when it is still there kHangUpMs later.
#pragma once

#include <functional>
#include <string>

#include "pc/backend/program_starter.h"

namespace host {

class PosixProgramStarter : public pc::backend::ProgramStarter {
 public:
  std::string find(const std::string& name, const std::string& search_path) override;
  pc::backend::ProgramEnd run(const pc::backend::ProgramRun& program, const std::function<int()>& lend_terminal,
                              const std::function<bool()>& stop) override;

  static constexpr int kStopCheckMs = 100;
  static constexpr int kHangUpMs = 300;
};

}  // namespace host
