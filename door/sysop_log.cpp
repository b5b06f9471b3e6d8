#include "door/sysop_log.h"

#include <cstdio>

#include "door/door_state.h"
#include "pc/pc.h"

namespace door {

void door_tell_sysop(const char* text) {
  char line[DoorMessages::kLineMax + 8];
  // Cut to one line of the host's log, whose line end comes last.
  std::snprintf(line, sizeof line, "tavro: %.*s\n", static_cast<int>(DoorMessages::kLineMax - 16), text);
  pc::debug_log(line);
  if (state.messages.count < DoorMessages::kMax) {
    std::snprintf(state.messages.lines[state.messages.count++], DoorMessages::kLineMax, "%s", text);
  }
}

}  // namespace door
