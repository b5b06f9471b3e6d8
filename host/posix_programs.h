// The programs DOS starts, on a POSIX host: fork and execve, the program in
// its own process group as the terminal's foreground job (so that Ctrl-C
// there reaches it and not the PC), with default signal actions, no signal
// held back and no descriptor but its standard three.
#pragma once

#include <functional>
#include <string>

#include "pc/program_starter.h"

namespace host {

class PosixProgramStarter : public pc::host::ProgramStarter {
 public:
  std::string find(const std::string& name, const std::string& search_path) override;
  pc::host::ProgramEnd run(const pc::host::ProgramRun& program, const std::function<int()>& lend_terminal) override;
};

}  // namespace host
