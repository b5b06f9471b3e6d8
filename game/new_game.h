// A new game: its starting values and its start.
#pragma once

// The new-game values (GameState's initial ones) of every field but
// price_index and net_worth; moves_left from game_settings.max_moves.
void set_new_game_values();
// Seeds the generator from the PC clock, draws the starting price row, sets
// the new-game values, then draw_main_screen and command_loop.  Returns only
// if the session is ending (in practice the loop ends the program).
void start_new_game();
