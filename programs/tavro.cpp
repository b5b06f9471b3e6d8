// tavro: the door program, run on the PC.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/startup.h"
#include "programs/run_program.h"

int main(int argc, char** argv) {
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
