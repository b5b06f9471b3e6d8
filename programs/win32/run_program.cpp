// Runs a DOS program on a new machine wired to Windows (programs/run_session.h
// has the run both systems share): the performance counter's clock, the
// door's console window as the sysop's view, Windows' files and programs,
// and the console's Ctrl handler standing in for Linux's signals: Ctrl-C
// and Ctrl-Break end the session in order as SIGINT does, closing the
// window (or logging off, shutting down) drops the carrier as SIGHUP does.
#include <windows.h>

#include <memory>
#include <optional>

#include "host/com_lines.h"
#include "host/win32/console.h"
#include "host/host_drive.h"
#include "host/win32/win32_host.h"
#include "host/win32/win32_programs.h"
#include "pc/machine.h"
#include "programs/run_program.h"
#include "programs/run_session.h"

namespace programs {

using pc::Machine;

namespace {

// The ends as host::signal_end records them, by the numbers Linux gives
// the signals that bring them there.
constexpr int kInterrupt = 2;  // SIGINT's
constexpr int kHangup = 1;     // SIGHUP's

// Windows ends a process whose window closed once its handler returns (or
// after some seconds): the handler holds it that long, until the session
// has closed in order and the drop file is written back.
constexpr DWORD kCloseGraceMs = 4500;

HANDLE g_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);

BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      host::signal_end(kInterrupt);
      Machine::signal_break();
      host::Win32Host::wake_from_any_thread();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      host::signal_end(kHangup);
      host::signal_hangup();
      Machine::signal_hangup();
      host::Win32Host::wake_from_any_thread();
      WaitForSingleObject(g_done, kCloseGraceMs);
      return TRUE;
    default:
      return FALSE;
  }
}

class Win32Run : public SystemRun {
  void catch_ends() override { SetConsoleCtrlHandler(on_console_event, TRUE); }

  bool is_callers(int handle) const override { return lines_.carries(handle); }

  host::SystemHost& make_host(bool sysop_view) override {
    if (sysop_view) console_ = host::open_sysop_console();
    host_.emplace(clock_, console_.get());
    host_->set_drive(&drive_);
    host_->set_programs(&programs_);
    return *host_;
  }

  int hangup_end() const override { return kHangup; }

  void close_view() override {
    // The session's last words stay in the console window.
    if (console_) console_->leave_last_frame();
    console_.reset();
  }

  // The window's closing may go on now.
  void ended() override { SetEvent(g_done); }

  std::unique_ptr<host::SysopWindow> console_;
  host::HostDrive drive_;
  host::Win32ProgramStarter programs_;
  std::optional<host::Win32Host> host_;
};

}  // namespace

int run_program(int argc, char** argv, ProgramMain program, const pc::MachineOptions& options, const Wiring& wiring) {
  Win32Run run;
  return run.run(argc, argv, program, options, wiring);
}

}  // namespace programs
