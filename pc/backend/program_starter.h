// Programs the PC starts on the host: DOS's load and execute (INT 21h 4Bh)
// runs a host program, the sysop's shell for one.  DOS (pc/dos.cpp) keeps
// what is DOS's: the program's name as a DOS path, the command tail, the
// environment, the error codes, lending the sysop's terminal.  The host
// implements this (host/posix/posix_programs.h) and the program's main installs
// it on the host (Host::set_programs); tests may give a fake.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pc/backend/drive.h"

namespace pc::backend {

struct ProgramRun {
  std::string path;               // the host path of the program
  std::vector<std::string> args;  // its arguments, its name as given first
  std::vector<std::string> env;   // its environment, NAME=value each
};

struct ProgramEnd {
  HostError error = HostError::kNone;  // why it did not start
  bool has_exit_code = false;          // the host saw it end
  int exit_code = 0;                   // 128 + the signal's number when a signal ended it
  bool stopped = false;                // ended early: `stop` said so, and it was hung up
};

class ProgramStarter {
 public:
  virtual ~ProgramStarter() = default;

  // The host path of a program named without a folder, looked for along
  // `search_path` (the DOS environment's PATH); `name` itself when no folder
  // on it has the program.
  virtual std::string find(const std::string& name, const std::string& search_path) = 0;

  // Runs the program to its end, the PC standing still meanwhile.
  // `lend_terminal` is called once, just before the program starts, and
  // returns the terminal it runs on (its standard input, output and error),
  // or -1 for none; the host then gives it a null device.  The program gets
  // no other descriptor of the PC's, the lines to callers least of all.
  // `stop` is asked while the program runs, at least ten times a second and
  // at once after a signal; when it says true the program is hung up (its
  // process group is sent SIGHUP, and killed when it is still there a little
  // later) and run returns.
  virtual ProgramEnd run(const ProgramRun& program, const std::function<int()>& lend_terminal,
                         const std::function<bool()>& stop) = 0;
};

}  // namespace pc::backend
