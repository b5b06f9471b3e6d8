// The run of a DOS program that every system shares: TAVRO_CLOCK read, the
// caller's lines opened before any view, the machine built with the end
// that came before it replayed into it, the lines attached, the program run
// to DOS's terminate, and the ending in its order (the view's last frame,
// the held messages, the log).  Each system's run_program.cpp fills in what
// differs: how the program's ends are caught, which descriptors are the
// caller's, the sysop's view and the host over it.
#pragma once

#include "host/com_lines.h"
#include "host/real_clock.h"
#include "host/system_host.h"
#include "pc/machine.h"
#include "programs/run_program.h"

namespace programs {

class SystemRun {
 public:
  virtual ~SystemRun() = default;
  // The whole run as run_program says; its exit code.
  int run(int argc, char** argv, ProgramMain program, const pc::MachineOptions& options, const Wiring& wiring);

 protected:
  // The clock and the lines outlive the system's host and view, which stand
  // in the system's part.
  host::RealClock clock_;
  host::ComLines lines_;

 private:
  // From here on the ends the system brings (Linux's signals, Windows'
  // console events) are the program's: one during the wait for a listening
  // port's caller ends that wait in order.
  virtual void catch_ends() = 0;
  // True when `fd` is the caller's line, once the lines are open, so that a
  // message for the sysop never goes there.
  virtual bool is_callers(int fd) const = 0;
  // The sysop's view (when `sysop_view`) and the host over it on clock_, with
  // DOS's drive and programs installed.
  virtual host::SystemHost& make_host(bool sysop_view) = 0;
  // The number host::end_signal() gives a hang-up by.
  virtual int hangup_end() const = 0;
  // The machine is gone: the view leaves the session's last words and goes.
  virtual void close_view() = 0;
  // The run has ended in order (not called when it stops before the machine).
  virtual void ended() {}
};

}  // namespace programs
