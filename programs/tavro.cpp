// tavro: the door program, run on the PC.  --help and --version are answered
// here, on the host's standard output, before any PC exists: a sysop asks
// them from a shell, never a BBS with a caller on line.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/game_state.h"
#include "game/startup.h"
#include "programs/run_program.h"

namespace {

constexpr char kHelp[] =
    "Usage: tavro <configuration file> [<port argument>] [--dropfile <path>]\n"
    "Plays Lestovane Durmazelle, a BBS door, with the caller that the BBS's drop\n"
    "file (named in the configuration file written by tavroset) describes.\n"
    "  <port argument>  PORT:F:n for FOSSIL port n, or PORT:hhhh:i for the UART at\n"
    "                   hex base hhhh on IRQ i; without it the drop file's port\n"
    "  --dropfile <path>  this node's drop file instead of the configuration's\n"
    "                   (any length; its kind is told from its name)\n"
    "Settings (environment): TAVRO_CLOCK, TAVRO_CONSOLE, TAVRO_DRIVE_<letter>,\n"
    "TAVRO_COM1 .. TAVRO_COM4, TAVRO_FOSSIL; see tavro(1).\n"
    "Exit code 0 after a session (or a refused caller), 1 when none could start.\n"
    "  --help     this text\n"
    "  --version  the program's version\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kHelp, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("tavro %s (Lestovane Durmazelle, %s)\n", game_version, game_release_date);
    return 0;
  }
  pc::MachineOptions options;
  options.tickless = true;  // an idle door wakes its host about once a second
  // TAVRO_FOSSIL=off: no FOSSIL driver is resident, so a FOSSIL port
  // argument finds none.
  if (const char* fossil = std::getenv("TAVRO_FOSSIL"); fossil && *fossil) {
    if (std::strcmp(fossil, "off") == 0) {
      options.fossil = false;
    } else if (std::strcmp(fossil, "on") != 0) {
      std::fprintf(stderr, "tavro: TAVRO_FOSSIL=%s: expected on or off\n", fossil);
      return 1;
    }
  }
  return programs::run_program(argc, argv, tavro_main, options);
}
