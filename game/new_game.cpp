// A new game: the starting cash, debt and plane, and the start itself.
#include "game/new_game.h"

#include "game/game_state.h"
#include "game/main_screen.h"
#include "pc/pc.h"

namespace game {

void set_new_game_values() {
  // The record's own initial values are a new game's; the price row drawn
  // for it and the worth the panel last showed stay.
  Game fresh;
  fresh.price_index = state.game.price_index;
  fresh.net_worth = state.game.net_worth;
  fresh.moves_left = state.settings.max_moves;
  state.game = fresh;
}

void start_new_game() {
  game_random_seed(pc::dos_time());
  state.game.price_index = static_cast<std::int16_t>(game_random_digit());
  set_new_game_values();
  draw_main_screen();
}

}  // namespace game
