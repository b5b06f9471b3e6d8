// The instructions (the sysop's text file tavro.ins, paged by the door) and
// the farewell screen that ends every orderly session.
#include <cstring>

#include "door/door_session.h"
#include "door/terminal_input.h"
#include "door/terminal_output.h"
#include "game/game_state.h"
#include "pc/pc.h"

void show_instructions() {
  // The door reports a missing file itself; the caller still gets the
  // prompt and the main screen back.
  door_show_file("tavro.ins");
  door_newline();
  door_press_enter();
  // An answer typed ahead at the More prompt must not reach the next command.
  std::memset(input_buffer, 0, sizeof input_buffer);
  draw_main_screen();
}

void closing_screen() {
  door_cls();
  door_puts("\n\r\n\r\n\r\n\r");
  door_color(11);
  door_puts("                  Thank You for using");
  door_color(12);
  door_puts(" LESTOVANE DURMAZELLE\n\r\n\r");
  door_newline();
  door_color(11);
  door_puts("                   ...... returning to ");
  door_color(12);
  door_puts(door_session.bbs_name);
  door_newline();
  pc::delay(1000);

  // A session that is ending (the idle limit, time up, the sysop) keeps its
  // reason, so the caller is told why rather than given the normal text.
  if (!door_session.session_ending) door_session.exit_reason = exit_normal;
  door_close();
  door_is_closed = 1;
  pc::dos_terminate(0);
}
