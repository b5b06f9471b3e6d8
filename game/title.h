// The title screen and the caller's admission: the daily reset of the player
// file and the refusal of a caller who has played the day's games, whose
// screen the end of a game shows too.
#pragma once

namespace game {

// The closing text of the daily-limit screen.
extern const char daily_limit_closing[];  // " LESTOVANE DURMAZELLE!!  "

// Title screen and daily admission; returns when the caller may play.
void admit_caller();
// "You have played the maximum number of games", in the colour given, ending
// in closing_text.
void show_daily_limit(int colour, const char* closing_text);

}  // namespace game
