// tavro: the door program, run on the PC.  --help and --version are answered
// here, on the host's standard output, before any PC exists: a sysop asks
// them from a shell, never a BBS with a caller on line.  --new-month is the
// sysop's monthly tool, run on a PC of its own with no caller and no view;
// --log names the call log for the run.  The line is read whole first
// (game/command_line.h), and one that is not the door's starts nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/command_line.h"
#include "game/game_state.h"
#include "game/new_month.h"
#include "game/startup.h"
#include "host/environment.h"
#include "host/error_output.h"
#include "programs/run_program.h"
#include "textmode/log_text.h"

using namespace game;

namespace {

constexpr char kHelp[] =
    "Usage: tavro <configuration file> [<port argument>] [--dropfile <path>]\n"
    "       tavro --new-month [--force] <configuration file>\n"
    "Plays Lestovane Durmazelle, a BBS door, with the caller that the BBS's drop\n"
    "file (named in the configuration file written by tavroset) describes.\n"
    "  <port argument>  PORT:F:n for FOSSIL port n, or PORT:hhhh:i for the UART at\n"
    "                   hex base hhhh on IRQ i; without it the drop file's port\n"
    "  --dropfile <path>  this node's drop file instead of the configuration's\n"
    "                   (any length; its kind is told from its name)\n"
    "  --log FILE       append one line per session to FILE (as TAVRO_LOG=FILE),\n"
    "                   anywhere on the line\n"
    "  --new-month [--force]\n"
    "                   make this month's top list last month's (tavro.lms), start\n"
    "                   the new month's empty, rewrite the bulletins; safe while\n"
    "                   nodes play (run it from cron on the 1st); a month already\n"
    "                   rolled over is left as it is unless --force is given\n"
    "An option's value may also follow it after \"=\" (--dropfile=<path>).  A line\n"
    "with anything else (an unknown option, a word too many) starts nothing.\n"
    "Settings (environment): TAVRO_CLOCK, TAVRO_CONSOLE, TAVRO_DRIVE_<letter>,\n"
    "TAVRO_COM1 .. TAVRO_COM4, TAVRO_FOSSIL, TAVRO_LOG; see tavro(1).\n"
    "Exit code 0 after a session (or a refused caller), 1 when none could start.\n"
    "  --help     this text\n"
    "  --version  the program's version\n";

// ---- tavro --new-month <configuration file> ----

char new_month_report[512];
bool new_month_force = false;

int new_month_program(int argc, char** argv) {
  return argc < 2 ? 1 : start_new_month(argv[1], new_month_force, new_month_report, sizeof new_month_report);
}

// What was done goes to standard output, for cron's mail; a failure's
// reason, or the word that the month had already been rolled over, to
// standard error.  A second run for the same month is no failure: exit 0.
int run_new_month(char* program, char* config_path, bool force) {
  char* args[] = {program, config_path, nullptr};
  programs::Wiring tool;
  tool.caller_lines = false;
  tool.sysop_view = false;
  new_month_force = force;
  int code = programs::run_program(2, args, new_month_program, pc::MachineOptions{}, tool);
  if (new_month_report[0]) {
    // Paths and names from the files, made safe for cron's mail or a terminal.
    std::string said = textmode::log_text(new_month_report, sizeof new_month_report);
    if (code == kNewMonthDone) {
      std::printf("%s\n", said.c_str());
    } else {
      host::say(said);
    }
  }
  return code == kNewMonthAlreadyDone ? 0 : code;
}

}  // namespace

int main(int argc, char** argv) {
  // The whole line is read before anything is opened: a line that is not
  // the door's (a typo, a word too many) starts nothing, not even the wait
  // for a listening port's caller.
  char why[256];
  if (!read_command_line(argc, argv, game::state.command_line, why, sizeof why)) {
    // The sysop's, like every message: a BBS that runs the door on the
    // caller's terminal must not show a typo of its own to the caller.
    if (why[0]) host::say(why);
    host::say(command_line_usage(game::state.command_line));
    return 1;
  }
  if (game::state.command_line.help) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (game::state.command_line.version) {
    std::printf("tavro %s (Lestovane Durmazelle, %s)\n", game_version, game_release_date);
    return 0;
  }
  if (game::state.command_line.log_path) host::set_environment("TAVRO_LOG", game::state.command_line.log_path);
  if (game::state.command_line.new_month)
    return run_new_month(argv[0], const_cast<char*>(game::state.command_line.config_path),
                         game::state.command_line.force);
  pc::MachineOptions options;
  options.tickless = true;  // an idle door wakes its host about once a second
  // TAVRO_FOSSIL=off: no FOSSIL driver is resident, so a FOSSIL port
  // argument finds none.
  if (const char* fossil = std::getenv("TAVRO_FOSSIL"); fossil && *fossil) {
    if (std::strcmp(fossil, "off") == 0) {
      options.fossil = false;
    } else if (std::strcmp(fossil, "on") != 0) {
      host::say("TAVRO_FOSSIL=" + textmode::log_text(fossil) + ": expected on or off");
      return 1;
    }
  }
  return programs::run_program(argc, argv, tavro_main, options);
}
