// The end of a game: the move limit or being caught where the caller is
// wanted, the score and bulletins, and the question of another game.  The
// day's count goes into the player file once, as the session ends.
#include "game/game_end.h"

#include "door/door_session.h"
#include "door/terminal_input.h"
#include "door/terminal_output.h"
#include "game/bulletins.h"
#include "game/call_log.h"
#include "game/closing.h"
#include "game/game_state.h"
#include "game/message_area.h"
#include "game/pauses.h"
#include "game/player_file.h"
#include "game/scores.h"
#include "game/top_scores.h"
#include "game/title.h"
#include "pc/pc.h"

namespace game {

using namespace door;

namespace {

// Where the play-again question stands on its cleared screen.
constexpr int kQuestionRow = 12;
constexpr int kQuestionColumn = 18;

// True when the key is neither "n" nor "N".
bool answer_is_not_no(DoorKey key) { return key != 'n' && key != 'N'; }

}  // namespace

bool offer_another_game(int limit_color, const char* closing_text) {
  if (state.games_today >= state.settings.max_games_per_day) {
    show_daily_limit(limit_color, closing_text);
    pc::delay(kPauseVerdictMs);
    return false;
  }
  door_cls();
  door_color(colour_white);
  door_gotoxy(kQuestionRow, kQuestionColumn);
  door_puts("Would you like to play another game? (");
  door_color(colour_light_red);
  door_puts("Y/n");
  door_color(colour_white);
  door_puts(") > ");
  DoorKey answer = door_getkey();
  // The caller went (carrier, a limit, the sysop) at this question: the
  // game just scored still counts toward the day (the close appends the
  // owed record), rather than vanishing into a new game that closes at once.
  if (door::state.session.session_ending) close_ending_session();
  return answer_is_not_no(answer);
}

void move_limit_reached() {
  call_log_game_finished(state.game.net_worth);
  state.games_today++;
  state.player_record_owed = 1;
  record_score();
  write_bulletins();
  door_color(colour_light_red);
  message_puts(kMessageTop, "You have made the maximum allowable");
  message_puts(kMessageMiddle, "moves for this game. Would you like ");
  message_puts(kMessageBottom, "to view the Top Scores? (Y/n)>  ");
  if (answer_is_not_no(door_getkey())) show_top_scores();
  if (offer_another_game(colour_yellow, daily_limit_closing)) return;
  append_player_record();
  closing_screen();
}

void caught_while_wanted() {
  state.game.net_worth = 0;
  state.game.moves_left = 0;
  call_log_game_finished(state.game.net_worth);
  // Counted with its score, so a session cut at the questions below still
  // owes the day its game.
  state.games_today++;
  state.player_record_owed = 1;
  record_score();
  write_bulletins();
  door_bell();
  door_color(colour_light_red);
  message_puts(kMessageTop, "Did you forget that you are wanted");
  message_goto(kMessageMiddle);
  door_puts_list("in ", state.game.location, " for skipping bail? ", nullptr);
  message_puts(kMessageBottom, "View the Top Scores? (Y/n)>  ");
  if (answer_is_not_no(door_getkey())) show_top_scores();
  if (offer_another_game(colour_light_red, " LESTOVANE DURMAZELLE !!  ")) return;
  append_player_record();
  closing_screen();
}

}  // namespace game
