// Runs a DOS program on a new machine wired to Windows: the performance
// counter's clock, the door's console window as the sysop's view, Windows'
// files and programs, the lines of TAVRO_COM1..4, and the console's Ctrl
// handler standing in for Linux's signals: Ctrl-C and Ctrl-Break end the
// session in order as SIGINT does, closing the window (or logging off,
// shutting down) drops the carrier as SIGHUP does.
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "host/com_lines.h"
#include "host/error_output.h"
#include "host/real_clock.h"
#include "host/win32/console.h"
#include "host/win32/win32_drive.h"
#include "host/win32/win32_host.h"
#include "host/win32/win32_programs.h"
#include "pc/machine.h"
#include "programs/run_program.h"
#include "textmode/log_text.h"

namespace programs {

using pc::Machine;
using pc::Terminated;
using pc::backend::Clock;
using pc::backend::DateTime;
using pc::backend::parse_date_time;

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

}  // namespace

int run_program(int argc, char** argv, ProgramMain program, const pc::MachineOptions& options, const Wiring& wiring) {
  host::RealClock real;
  Clock* clock = &real;
  bool fast = false;
  if (const char* setting = std::getenv("TAVRO_CLOCK"); setting && *setting) {
    std::string text = setting;
    if (auto comma = text.find(','); comma != std::string::npos) {
      if (text.substr(comma + 1) != "fast") {
        host::say("TAVRO_CLOCK=" + textmode::log_text(setting) + ": expected YYYY-MM-DDTHH:MM:SS[,fast]");
        return 1;
      }
      fast = true;
      text.resize(comma);
    }
    DateTime start;
    if (!parse_date_time(text.c_str(), start)) {
      host::say("TAVRO_CLOCK=" + textmode::log_text(setting) + ": expected YYYY-MM-DDTHH:MM:SS[,fast]");
      return 1;
    }
    real.set_start(start);
  }

  SetConsoleCtrlHandler(on_console_event, TRUE);
  host::ComLines lines;
  if (wiring.caller_lines && !lines.open_from_environment()) return 1;
  // From now on a message for the sysop never goes to the caller's line.
  host::set_caller_line_check([&lines](int handle) { return lines.carries(handle); });

  std::unique_ptr<host::SysopWindow> console;
  if (wiring.sysop_view) console = host::open_sysop_console();
  host::Win32Drive drive;
  host::Win32ProgramStarter programs;
  host::Win32Host host(*clock, console.get());
  host.set_fast_pauses(fast);
  host.set_drive(&drive);
  host.set_programs(&programs);
  lines.on_carrier_lost([&host] {
    host.hurry();
    host.release_errors();
  });

  int code = 0;
  {
    Machine machine(host, options);
    // An end that came before the machine was built still counts.
    if (int sig = host::end_signal()) {
      if (sig == kHangup) {
        Machine::signal_hangup();
      } else {
        Machine::signal_break();
      }
    }
    lines.attach_with([&machine, &lines, &host](int n, pc::backend::ComLine* line) {
      machine.attach_line(n, line);
      if (lines.line(n) && lines.line(n)->carrier()) host.hold_errors();
    });
    machine.set_line_service(&lines);
    try {
      code = program(argc, argv);
      machine.dos.terminate(code);
    } catch (const Terminated& t) {
      code = t.code;
    }
  }
  // The session's last words stay in the console window.
  if (console) console->leave_last_frame();
  console.reset();
  host.release_errors();
  host.flush_log();
  host::set_caller_line_check(nullptr);
  SetEvent(g_done);
  return code;
}

}  // namespace programs
