// Pieces of the game's screens that several screens share: blinking text and
// the game's name spaced out letter by letter, each letter in its colour.
#pragma once

namespace game {

// ESC[5m, the text, ESC[0m, all through the ANSI path (caller and console).
void put_blinking(const char* text);

// "L E S T O V A N E   D U R M A Z E L L E" at the cursor, letter i in
// colour colours[i] (9 for the first word, then 10 for the second); each
// letter after the first goes out with the blank (three before the second
// word) that comes before it.
void put_spaced_title(const int colours[19]);

}  // namespace game
