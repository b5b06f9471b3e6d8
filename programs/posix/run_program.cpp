// Runs a DOS program on a new machine wired to Linux (programs/run_session.h
// has the run both systems share): the monotonic clock, the sysop's view on
// the terminal, the host's files and programs, and the signals: SIGTERM and
// SIGINT end the session in order, SIGHUP drops the carrier, SIGPIPE is
// ignored.
#include "programs/run_program.h"

#include <csignal>
#include <memory>
#include <optional>
#include <string>

#include "host/com_lines.h"
#include "host/posix/linux_host.h"
#include "host/host_drive.h"
#include "host/posix/posix_programs.h"
#include "host/posix/raw_terminal.h"
#include "host/posix/terminal.h"
#include "pc/machine.h"
#include "programs/run_session.h"

namespace programs {

using pc::Machine;

namespace {

void on_break_signal(int sig) {
  host::signal_end(sig);
  Machine::signal_break();
}

// The caller hung up: the lines lose their carriers, and the door, whatever
// its line (a local session too), ends the session as for a lost carrier.
void on_hangup_signal(int sig) {
  host::signal_end(sig);
  host::signal_hangup();
  Machine::signal_hangup();
}

class PosixRun : public SystemRun {
  void catch_ends() override {
    struct sigaction sa {};
    sa.sa_handler = on_break_signal;
    // Writes and reads go on after the break; a host sleep (ppoll) still
    // ends at once, as ppoll is never restarted.
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    sa.sa_handler = on_hangup_signal;
    sigaction(SIGHUP, &sa, nullptr);
  }

  // The caller's line, also one handed over later by the drop file, or the
  // terminal a BBS made for its caller with forkpty (the session the door
  // leads is the caller's), even when the drop file is refused before any
  // line is made.
  bool is_callers(int fd) const override { return lines_.carries(fd) || host::leads_session_on(fd); }

  host::SystemHost& make_host(bool sysop_view) override {
    if (sysop_view) {
      console_ = host::open_sysop_terminal([this](int fd) { return lines_.uses_terminal(fd); }, console_failure_);
    }
    host_.emplace(clock_, console_.get());
    host_->set_console_failure(console_failure_);
    // A serial line the drop file hands over may be the view's own terminal:
    // the view goes, and gives the terminal back, before the line takes it.
    lines_.before_terminal_line([this](int fd) {
      if (console_ && console_->on_terminal(fd)) {
        host_->set_console(nullptr);
        console_.reset();
      }
    });
    // DOS's files and the programs it starts are the host's own.
    host_->set_drive(&drive_);
    host_->set_programs(&programs_);
    return *host_;
  }

  int hangup_end() const override { return SIGHUP; }

  void close_view() override {
    // The session's last words stay on the sysop's terminal.
    if (console_) console_->leave_last_frame();
    console_.reset();
    // A view that TAVRO_CONSOLE asked for and did not get, unless a local
    // session's refusal has said so in its own line.
    host_->say_console_failure();
  }

  std::unique_ptr<host::SysopConsole> console_;
  std::string console_failure_;
  host::HostDrive drive_;
  host::PosixProgramStarter programs_;
  std::optional<host::LinuxHost> host_;
};

}  // namespace

int run_program(int argc, char** argv, ProgramMain program, const pc::MachineOptions& options, const Wiring& wiring) {
  PosixRun run;
  return run.run(argc, argv, program, options, wiring);
}

}  // namespace programs
