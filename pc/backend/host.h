// The real world under the PC as the machine sees it: the clock it runs on,
// the sysop's console, DOS's drive and the programs DOS can start, the
// host's wait for a deadline or input, and the host's own standard error.
// The machine only ever asks the host what time it is, to wait until a
// deadline or some input, and to show or take things.  host/ implements
// these for Linux; tests implement them with fakes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/backend/clock.h"
#include "pc/backend/console.h"

namespace pc::backend {

class Drive;
class ProgramStarter;

// The host as the machine sees it.
class Host {
 public:
  Host(Clock& clock, Console* console) : clock_(clock), console_(console) {}
  virtual ~Host() = default;

  Clock& clock() { return clock_; }
  Console* console() const { return console_; }
  // The console goes (nullptr) or changes while the machine runs.
  void set_console(Console* console) { console_ = console; }
  // Empty when the sysop has the PC's screen and keyboard (or the host
  // cannot tell); otherwise, in the host's words, why not and what to set,
  // for the program's message.
  virtual std::string missing_console() const;

  // DOS's drive (pc/backend/drive.h): the host's files.  None until the
  // program's main installs one; without it every file call fails.
  Drive* drive() { return drive_; }
  void set_drive(Drive* drive) { drive_ = drive; }
  // The programs DOS can start (pc/backend/program_starter.h); none until
  // installed.
  ProgramStarter* programs() { return programs_; }
  void set_programs(ProgramStarter* programs) { programs_ = programs; }

  // Pauses (the runtime's delay) take no time: the clock is moved instead.
  bool fast_pauses() const { return fast_pauses_; }
  void set_fast_pauses(bool on) { fast_pauses_ = on; }

  // Descriptors whose input should wake a sleeping machine (lines).
  void add_wake_fd(int fd);
  void remove_wake_fd(int fd);
  // Descriptors whose becoming writable should wake it (a full line).
  void add_writable_fd(int fd);
  void remove_writable_fd(int fd);

  // Waits until machine time reaches `deadline_ns` or host input may be ready.
  // May return early.  Here a virtual clock is moved to the deadline and a
  // real one returns at once: sleeping is the real host's (host/posix/linux_host.h).
  virtual void wait_until(std::uint64_t deadline_ns);

  // The host's standard error: where DOS output goes while no view is shown.
  // Here it goes nowhere; the real host writes it to its standard error.
  virtual void write_error(const char* data, std::size_t n);

  // A line for the sysop's log (the PC's debug port): the host's standard
  // error, but while the view is up it would be drawn over the view, so
  // there it waits until the view is gone (flush_log).  The real host writes
  // it at once when its standard error is a log rather than the terminal.
  virtual void log_error(const char* data, std::size_t n);
  void flush_log();
  // True when the host's standard error is the caller's own line, so that
  // what goes there is kept from it (the real host sends it to the
  // system's log instead) and the program keeps it in its own log too.
  virtual bool errors_reach_caller() const { return false; }

 protected:
  // The descriptors in use, -1 for a free slot.
  static constexpr int kMaxWakeFds = 8;
  static constexpr int kMaxWritableFds = 4;
  const int* wake_fds() const { return wake_fds_; }
  const int* writable_fds() const { return writable_fds_; }

 private:
  Clock& clock_;
  Console* console_;
  Drive* drive_ = nullptr;
  ProgramStarter* programs_ = nullptr;
  bool fast_pauses_ = false;
  std::string held_log_;
  int wake_fds_[kMaxWakeFds] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int writable_fds_[kMaxWritableFds] = {-1, -1, -1, -1};
};

}  // namespace pc::backend
