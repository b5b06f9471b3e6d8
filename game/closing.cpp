// The ends of a session: the farewell screen and the close of the door.
#include "game/closing.h"

#include "door/door_session.h"
#include "door/terminal_output.h"
#include "game/call_log.h"
#include "game/game_state.h"
#include "game/pauses.h"
#include "game/player_file.h"
#include "pc/pc.h"

namespace game {

using namespace door;

void close_door_session() {
  if (!state.door_is_open || state.door_is_closed) return;
  // A game finished earlier in the session still counts; one cut short
  // while it was played does not.
  append_owed_player_record();
  door_close();
  state.door_is_closed = 1;
  // The close has named the session's end: carrier, limits, the sysop.
  call_log_session_end();
}

// The caller ends a session with a key of 1 from door_getkey; nothing more
// of the game is played then.
void close_ending_session() {
  close_door_session();
  pc::dos_terminate(0);
}

void closing_screen() {
  door_cls();
  door_puts("\n\r\n\r\n\r\n\r");
  door_color(colour_light_cyan);
  door_puts("                  Thank You for using");
  door_color(colour_light_red);
  door_puts(" LESTOVANE DURMAZELLE\n\r\n\r");
  door_newline();
  door_color(colour_light_cyan);
  door_puts("                   ...... returning to ");
  door_color(colour_light_red);
  door_puts(door::state.session.bbs_name);
  door_newline();
  pc::delay(kPauseBeatMs);

  // A session that is ending (the idle limit, time up, the sysop) keeps its
  // reason, so the caller is told why rather than given the normal text.
  if (!door::state.session.session_ending) door::state.session.exit_reason = exit_normal;
  // The record was appended before the farewell: nothing is owed here.
  close_door_session();
  pc::dos_terminate(0);
}

}  // namespace game
