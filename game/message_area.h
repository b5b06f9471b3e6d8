// The message area: the three rows right of the panel, from column 41, where
// the commands and the end of a game talk to the caller, and the bell that
// goes with their warnings.  It sits under every screen of the game and
// includes none of them.
#pragma once

#include <cstddef>

namespace game {

constexpr int kMessageTop = 14;
constexpr int kMessageMiddle = 15;
constexpr int kMessageBottom = 16;
constexpr int kMessageColumn = 41;
constexpr int kMessageWidth = 38;

// Cursor to the start of a message row.
void message_goto(int row);
// Blanks over a message row.
void message_clear(int row);
// message_goto(row), then the text.
void message_puts(int row, const char* text);
// How many characters a caller may type after a prompt of `prompt_length`
// at the start of a message row: what fits before the screen's right
// border, so an echo never covers the frame (none when the prompt fills
// the row).
int message_room(std::size_t prompt_length);

}  // namespace game
