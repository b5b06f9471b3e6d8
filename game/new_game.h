// A new game: its starting values and its start.
#pragma once

namespace game {

// The new-game values (Game's initial ones) of every field but
// price_index and net_worth; moves_left from the settings' max_moves.
void set_new_game_values();
// Another game of the session: seeds the generator from the PC clock, draws
// the starting price row, sets the new-game values and draws the main
// screen.  The command loop, which called it, plays the game.
void start_new_game();

}  // namespace game
