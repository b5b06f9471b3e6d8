// The instructions: the sysop's text file tavro.ins, paged by the door.
#include "game/instructions.h"

#include <cstring>

#include "door/door_session.h"
#include "door/terminal_input.h"
#include "door/terminal_output.h"
#include "game/game_state.h"
#include "game/main_screen.h"
#include "pc/pc.h"

namespace game {

using namespace door;

void show_instructions() {
  // The door reports a missing file itself; the caller still gets the
  // prompt and the main screen back.
  door_show_file("tavro.ins");
  door_newline();
  door_press_enter();
  // An answer typed ahead at the More prompt must not reach the next command.
  std::memset(door::state.input.buffer, 0, sizeof door::state.input.buffer);
  draw_main_screen();
}

}  // namespace game
