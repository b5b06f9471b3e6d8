// The command loop: the top of the game.  It reads one key per command at
// the main screen's prompt and dispatches the nine commands; a game that
// ends with the caller wanting another comes back here for it, so every
// game of a session is played in the one loop.
#pragma once

namespace game {

// Runs until the session ends; then ends the program itself (exit code 0).
[[noreturn]] void command_loop();

}  // namespace game
