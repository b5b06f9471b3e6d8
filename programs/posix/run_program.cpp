#include "programs/run_program.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "host/com_lines.h"
#include "host/error_output.h"
#include "host/posix/linux_host.h"
#include "host/posix/posix_drive.h"
#include "host/posix/posix_programs.h"
#include "host/posix/raw_terminal.h"
#include "host/real_clock.h"
#include "host/posix/terminal.h"
#include "pc/machine.h"
#include "textmode/log_text.h"

namespace programs {

using pc::Machine;
using pc::Terminated;
using pc::backend::Clock;
using pc::backend::DateTime;
using pc::backend::parse_date_time;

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

void install_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_break_signal;
  // Writes and reads go on after the break; a host sleep (ppoll) still ends
  // at once, as ppoll is never restarted.
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  sa.sa_handler = on_hangup_signal;
  sigaction(SIGHUP, &sa, nullptr);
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

  // The signals are the program's from the start: one during the wait for
  // a listening port's caller ends that wait in order.
  install_signals();
  // The caller's lines come first: a listening port's wait is told on
  // standard error before any view is up, and a bad setting ends the run
  // before anything is written.
  host::ComLines lines;
  if (wiring.caller_lines && !lines.open_from_environment()) return 1;
  // From now on a message for the sysop never goes to the caller's line,
  // also one handed over later by the drop file, nor to the terminal a BBS
  // made for its caller with forkpty (the session the door leads is the
  // caller's), even when the drop file is refused before any line is made.
  host::set_caller_line_check([&lines](int fd) { return lines.carries(fd) || host::leads_session_on(fd); });

  std::unique_ptr<host::SysopConsole> console;
  std::string console_failure;
  if (wiring.sysop_view) {
    console = host::open_sysop_terminal([&lines](int fd) { return lines.uses_terminal(fd); }, console_failure);
  }
  host::PosixDrive drive;
  host::PosixProgramStarter programs;
  host::LinuxHost host(*clock, console.get());
  host.set_console_failure(console_failure);
  // A serial line the drop file hands over may be the view's own terminal:
  // the view goes, and gives the terminal back, before the line takes it.
  lines.before_terminal_line([&console, &host](int fd) {
    if (console && console->on_terminal(fd)) {
      host.set_console(nullptr);
      console.reset();
    }
  });
  host.set_fast_pauses(fast);
  // DOS's files and the programs it starts are the host's own.
  host.set_drive(&drive);
  host.set_programs(&programs);
  lines.on_carrier_lost([&host] {
    host.hurry();
    host.release_errors();
  });

  int code = 0;
  {
    Machine machine(host, options);
    // A signal that came before the machine was built still counts.
    if (int sig = host::end_signal()) {
      if (sig == SIGHUP) {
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
  // The session's last words stay on the sysop's terminal.
  if (console) console->leave_last_frame();
  console.reset();
  // A view that TAVRO_CONSOLE asked for and did not get, unless a local
  // session's refusal has said so in its own line.
  host.say_console_failure();
  // What the game logged while the view covered the terminal, or while a
  // caller was on the line.
  host.release_errors();
  host.flush_log();
  host::set_caller_line_check(nullptr);
  return code;
}

}  // namespace programs
