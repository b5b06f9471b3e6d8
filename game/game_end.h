// The end of a game: the move limit, being caught where the caller is
// wanted, the scores and bulletins that follow, and the question of another
// game within the day's limit.
#pragma once

// A command key arrived with moves_left 0.  Does not return.
void move_limit_reached();
// The destination's wanted flag is set; location names it.  Does not return.
void caught_while_wanted();
// The daily-limit test and the play-again question.
void offer_another_game(int limit_color, const char* closing_text);
