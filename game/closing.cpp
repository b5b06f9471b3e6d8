// The farewell screen that ends every orderly session.
#include "game/closing.h"

#include "door/door_session.h"
#include "door/terminal_output.h"
#include "game/game_state.h"
#include "game/pauses.h"
#include "pc/pc.h"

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
  door_puts(door_session.bbs_name);
  door_newline();
  pc::delay(kPauseBeatMs);

  // A session that is ending (the idle limit, time up, the sysop) keeps its
  // reason, so the caller is told why rather than given the normal text.
  if (!door_session.session_ending) door_session.exit_reason = exit_normal;
  door_close();
  door_is_closed = 1;
  pc::dos_terminate(0);
}
