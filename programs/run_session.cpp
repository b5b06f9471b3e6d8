#include "programs/run_session.h"

#include <cstdlib>
#include <string>

#include "host/clock_setting.h"
#include "host/error_output.h"
#include "host/line.h"
#include "textmode/log_text.h"

namespace programs {

int SystemRun::run(int argc, char** argv, ProgramMain program, const pc::MachineOptions& options,
                   const Wiring& wiring) {
  host::ClockSetting clock;
  if (const char* setting = std::getenv("TAVRO_CLOCK"); setting && *setting) {
    if (!host::parse_clock_setting(setting, clock)) {
      host::say("TAVRO_CLOCK=" + textmode::log_text(setting) + ": expected YYYY-MM-DDTHH:MM:SS[,fast]");
      return 1;
    }
    clock_.set_start(clock.start);
  }

  catch_ends();
  // The caller's lines come first: a listening port's wait is told on
  // standard error before any view is up, and a bad setting ends the run
  // before anything is written.
  if (wiring.caller_lines && !lines_.open_from_environment()) return 1;
  host::set_caller_line_check([this](int fd) { return is_callers(fd); });

  host::SystemHost& host = make_host(wiring.sysop_view);
  host.set_fast_pauses(clock.fast);
  lines_.on_carrier_lost([&host] {
    host.hurry();
    host.release_errors();
  });

  int code = 0;
  {
    pc::Machine machine(host, options);
    // An end that came before the machine was built still counts.
    if (int end = host::end_signal()) {
      if (end == hangup_end()) {
        pc::Machine::signal_hangup();
      } else {
        pc::Machine::signal_break();
      }
    }
    lines_.attach_with([this, &machine, &host](int n, pc::backend::ComLine* line) {
      machine.attach_line(n, line);
      if (lines_.line(n) && lines_.line(n)->carrier()) host.hold_errors();
    });
    machine.set_line_service(&lines_);
    try {
      code = program(argc, argv);
      machine.dos.terminate(code);
    } catch (const pc::Terminated& t) {
      code = t.code;
    }
  }
  close_view();
  // What the game logged while the view covered the terminal, or while a
  // caller was on the line.
  host.release_errors();
  host.flush_log();
  host::set_caller_line_check(nullptr);
  ended();
  return code;
}

}  // namespace programs
