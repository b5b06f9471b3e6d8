// The end of a game: the move limit, being caught where the caller is
// wanted, the scores and bulletins that follow, and the question of another
// game within the day's limit.  Each end returns only when the caller plays
// another game, which the command loop then starts; otherwise the session
// closes and the program ends.
#pragma once

namespace game {

// A command key arrived with moves_left 0.
void move_limit_reached();
// The destination's wanted flag is set; location names it.
void caught_while_wanted();
// The daily-limit test and the play-again question: true when the caller
// plays another game.
bool offer_another_game(int limit_color, const char* closing_text);

}  // namespace game
