// The top-scores screen, shown at the caller's asking from the command
// prompt and at the end of a game.
#pragma once

namespace game {

// Last month's top smuggler and the current list, then Press-Enter.
void show_top_scores();

}  // namespace game
