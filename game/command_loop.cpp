// The command loop: the panel, the one-key prompt and the dispatch of the
// nine commands, the answer to a key no command has, the quit confirmation,
// and the start of each further game of the session.
#include "game/command_loop.h"

#include "door/door_session.h"
#include "door/terminal_input.h"
#include "door/terminal_output.h"
#include "game/bank.h"
#include "game/closing.h"
#include "game/game_end.h"
#include "game/game_state.h"
#include "game/instructions.h"
#include "game/main_screen.h"
#include "game/message_area.h"
#include "game/new_game.h"
#include "game/pauses.h"
#include "game/player_file.h"
#include "game/top_scores.h"
#include "game/trading.h"
#include "game/travel.h"
#include "pc/pc.h"

namespace game {

using namespace door;

namespace {

void bad_key() {
  door_color(colour_light_red);
  message_goto(kMessageBottom);
  door_bell();
  // The blink is switched off only after the pause.
  door_ansi("\x1b[5m");
  door_ansi("            Try Again!!      ");
  pc::delay(kPauseBlinkMs);
  door_ansi("\x1b[0m");
}

void confirm_quit() {
  door_color(colour_light_red);
  message_puts(kMessageMiddle, "     Quit to BBS? (Y/n)> ");
  DoorKey key = door_getkey();
  // A key that only says the session is ending is no answer.
  if (door::state.session.session_ending) return;
  if (key == 'n' || key == 'N') {
    draw_main_screen();
    return;
  }
  if (state.game.moves_left < state.settings.max_moves) state.games_today++;
  append_player_record();
  closing_screen();
}

}  // namespace

void command_loop() {
  for (;;) {
    refresh_panel();
    if (door::state.session.session_ending) close_ending_session();
    DoorKey key = door_getkey();
    // A game whose moves are used up is over, and is scored and counted even
    // when the caller went at this prompt.  It returns only for another game.
    if (state.game.moves_left == 0) {
      move_limit_reached();
      start_new_game();
      continue;
    }
    // Otherwise the key that only reports the end of the session starts
    // nothing: no command runs for a caller who is gone.
    if (door::state.session.session_ending) close_ending_session();
    message_clear(kMessageBottom);
    switch (key) {
      case 'B':
      case 'b':
        buy_goods();
        break;
      case 'S':
      case 's':
        sell_goods();
        break;
      case 'L':
      case 'l':
        if (travel() == flight_another_game) {
          start_new_game();
          continue;
        }
        break;
      case 'D':
      case 'd':
        deposit();
        break;
      case 'P':
      case 'p':
        repay_debt();
        break;
      case 'W':
      case 'w':
        withdraw();
        break;
      case 'I':
      case 'i':
        show_instructions();
        break;
      case 'T':
      case 't':
        show_top_scores();
        draw_main_screen();
        break;
      case 'Q':
      case 'q':
        confirm_quit();
        break;
      default:
        bad_key();
        break;
    }
    // The exit handler closes the session.
    if (door::state.session.session_ending) pc::dos_terminate(0);
  }
}

}  // namespace game
