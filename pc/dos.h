// DOS as the door sees it (INT 21h) on the host's files, and the C runtime
// bits that live beside it (the at-exit list and terminate, the environment,
// calendar time).
//
// INT 21h functions: 02h display character (into the console's ANSI driver),
// 2Ah get date, 2Ch get time (from the machine's clock), 3Ch create, 3Dh open
// (AL = access | sharing), 3Eh close, 3Fh read, 40h write (handles 1 and 2 go
// to the screen while the sysop's view is up, else to the host's standard
// error), 41h delete, 42h seek, 4Bh load and execute, 4Ch terminate, 4Dh the
// last program's exit code, 56h rename, 5Bh create new, 60h the qualified
// name (the host path a DOS path names), 68h commit file.
// Unknown functions return with the carry flag set and AX = 1 (invalid
// function).
//
// The files are the host's drive (pc/backend/drive.h) and the programs the
// host's (pc/backend/program_starter.h), both installed on the host by the
// program's main: without a drive every file call fails with error 15 (invalid drive), and
// without a program starter 4Bh fails with error 1.
//
// Files on a Unix host, where this differs from real DOS: a name matches
// case-insensitively when the exact name does not exist; backslashes are
// separators; a drive letter maps to the folder in TAVRO_DRIVE_<letter> (no
// such setting: the letter is dropped and the path taken from the current
// folder); sharing modes are advisory locks (deny-all takes an exclusive
// lock, deny-write a shared one; a lock held elsewhere gives error 32 after
// a short wait, cut short once the program is told to end); rename replaces an existing target in one step, and the
// folder is synced after it; only regular files are opened (a FIFO, a
// device or a folder is refused, access denied, without waiting);
// create-new never follows a link; a lock wait counts real time even when
// pauses are fast.  A lock is taken on the open file and checked against
// the name afterwards: a file renamed over while a caller waited for its
// lock is opened afresh, so the waiter works on the new file and never on
// the one that was replaced.  Handles are not inherited by programs the
// door runs.  The file's attribute given to create is ignored.
//
// Program execution (4Bh, AL = 0; DS:DX the program's path, ES:BX the
// command tail as a count, the text and a CR) runs a host program: the path
// is a DOS path as above, or a bare name looked up in the PATH of the DOS
// environment.  The tail's blank-separated words are its arguments, passed
// as they are (no shell sees them); the DOS environment is its environment.
// It runs on the sysop's terminal, given back in its normal mode for the
// time (the view is drawn again afterwards), as the terminal's foreground
// job, so that Ctrl-C there reaches it and not the PC; it inherits no other
// descriptor, the lines to callers least of all.  Without a terminal its
// standard input, output and error are the null device.  The PC stands
// still meanwhile, as under DOS, but for one thing: a Ctrl-Break, a hang-up
// or a caller gone from a line while it runs hangs the program up (SIGHUP
// to its process group) and the call returns, so the session can close.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pc/backend/drive.h"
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

  // The environment the program sees; starts as the host's, with COMSPEC
  // defaulting to the host's shell.  An empty value removes the name, as
  // DOS's SET does.
  void set_env(const std::string& name, const std::string& value);
  const char* getenv(const char* name) const;

  // Seconds since 1970-01-01 00:00:00 of the PC's own clock (no time zone).
  std::int64_t calendar_time() const;

  // The host path a DOS path names (after drive mapping, separators and the
  // case-insensitive match); exposed for tests and for program execution.
  std::string host_path(const char* dos_path) const;

  int open_files() const;
  // The exit code of the last program run (4Dh).
  int last_exit_code() const { return last_exit_code_; }

  static constexpr int kFirstHandle = 5;  // 0-4: CON in, out, error, AUX, PRN
  static constexpr int kMaxOpenFiles = 20;
  static constexpr int kMaxAtExit = 32;  // as a C runtime's table
  // How long an open waits for a lock held elsewhere, in real time.
  static constexpr unsigned kLockWaitMs = 5000;
  // Once the program is told to end (a Ctrl-Break, a hang-up), no lock wait
  // goes on past this long after: the BBS's next word is SIGKILL.
  static constexpr unsigned kLockWaitAfterEndMs = 500;
  // The host blocks for the lock a tick at a time, so the timer and the
  // sysop's keys go on between; a host that gives up sooner is asked again
  // after the rest of the tick.
  static constexpr unsigned kLockRetryMs = 55;  // one timer tick

 private:
  void int21_call(Regs& r);
  void open_file(Regs& r, backend::Access access, backend::Create create, unsigned sharing);
  void close_file(Regs& r);
  void read_file(Regs& r);
  void write_file(Regs& r);
  void seek_file(Regs& r);
  void delete_file(Regs& r);
  void rename_file(Regs& r);
  void commit_file(Regs& r);
  void exec_program(Regs& r);
  void write_standard(Regs& r);
  // Fails the call with DOS's code for the host's error, keeping its cause
  // for function 59h.
  void fail_host(Regs& r, backend::HostError error);
  backend::DriveFile* file(std::uint16_t handle) const;
  // The real time a lock wait begun at `start_ns` gives up at.
  std::uint64_t lock_deadline_ns(std::uint64_t start_ns);

  Machine& machine_;
  std::vector<void (*)()> atexit_;
  std::vector<std::pair<std::string, std::string>> env_;
  int last_exit_code_ = 0;
  // Function 59h: the last failed call's code and its cause; the cause of
  // the call under way until it ends.
  std::uint16_t last_error_ = 0;
  std::uint8_t last_reason_ = dos_reason::kNone;
  std::uint8_t call_reason_ = dos_reason::kNone;
  // Index = handle - 5; handles 0-4 are the standard devices.
  std::vector<std::unique_ptr<backend::DriveFile>> files_;
};

}  // namespace pc
