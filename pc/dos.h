// DOS as the door sees it (INT 21h) on a Unix file system, and the C runtime
// bits that live beside it (the at-exit list and terminate, the environment,
// calendar time).
//
// INT 21h functions: 02h display character (into the console's ANSI driver),
// 2Ah get date, 2Ch get time (from the machine's clock), 3Ch create, 3Dh open
// (AL = access | sharing), 3Eh close, 3Fh read, 40h write (handles 1 and 2 go
// to the screen while the sysop's view is up, else to the host's standard
// error), 41h delete, 42h seek, 4Ch terminate, 56h rename, 5Bh create new.
// Unknown functions return with the carry flag set and AX = 1 (invalid
// function).
//
// Files, where this differs from real DOS: a name matches case-insensitively
// when the exact name does not exist; backslashes are separators; a drive
// letter maps to the folder in TAVRO_DRIVE_<letter> (no such setting: the
// letter is dropped and the path taken from the current folder); sharing
// modes are advisory locks (deny-all takes an exclusive lock, deny-write a
// shared one; a lock held elsewhere gives error 32 after a short wait);
// rename replaces an existing target in one step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/pc.h"

namespace pc {

class Machine;

// Thrown by terminate to unwind to the program's entry (a real run) or to the
// test harness.  Nothing in game/ or door/ catches it.
struct Terminated {
  int code;
};

class Dos {
 public:
  explicit Dos(Machine& m);
  ~Dos();

  void int21(Regs& r);
  // The default INT 23h: DOS's own Ctrl-Break answer ends the program.
  void int23(Regs& r);

  [[noreturn]] void terminate(int code);
  void atexit(void (*fn)());

  // The environment the program sees; starts as the host's.
  void set_env(const std::string& name, const std::string& value);
  const char* getenv(const char* name) const;

  long calendar_time() const;

  // The host path a DOS path names (after drive mapping, separators and the
  // case-insensitive match); exposed for tests and for program execution.
  std::string host_path(const char* dos_path) const;

  int open_files() const;

 private:
  struct OpenFile;
  Machine& machine_;
  std::vector<void (*)()> atexit_;
  std::vector<std::pair<std::string, std::string>> env_;
  std::vector<OpenFile*> files_;  // index = handle - 5; handles 0-4 are the standard devices
};

}  // namespace pc
