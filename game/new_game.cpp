// A new game: the starting cash, debt and plane, and the start itself.
#include "game/new_game.h"

#include "game/game_state.h"
#include "game/main_screen.h"
#include "pc/pc.h"

void set_new_game_values() {
  // The record's own initial values are a new game's; the price row drawn
  // for it and the worth the panel last showed stay.
  GameState fresh;
  fresh.price_index = game_state.price_index;
  fresh.net_worth = game_state.net_worth;
  fresh.moves_left = game_settings.max_moves;
  game_state = fresh;
}

void start_new_game() {
  game_random_seed(pc::dos_time());
  game_state.price_index = static_cast<std::int16_t>(game_random_digit());
  set_new_game_values();
  draw_main_screen();
}
