// The programs DOS starts, on Windows: CreateProcess, with the console as
// the program's standard input, output and error (or the NUL device when
// there is none) and no other handle of the door's: the inheritance is held
// to those three by the process's handle list, so a caller's socket or COM
// port never reaches the sysop's shell.  The program runs in a job of its
// own; while it runs the PC's `stop` is asked ten times a second, and a
// program stopped so is ended with its job (every process it started).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pc/backend/program_starter.h"

namespace host {

class Win32ProgramStarter : public pc::backend::ProgramStarter {
 public:
  std::string find(const std::string& name, const std::string& search_path) override;
  pc::backend::ProgramEnd run(const pc::backend::ProgramRun& program, const std::function<int()>& lend_terminal,
                              const std::function<bool()>& stop) override;

  static constexpr int kStopCheckMs = 100;
};

// The command line CreateProcess takes for these arguments: each quoted
// where it needs to be, as the C runtime's parser reads it back.
std::wstring command_line_of(const std::vector<std::string>& args);

}  // namespace host
