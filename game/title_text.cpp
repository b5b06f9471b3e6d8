/*
 * Writes text and the two-word title through the door's output calls, setting a colour before each
 * title letter.
 */
#include "game/title_text.h"

#include <cstdio>

#include "door/terminal_output.h"

namespace game {

using namespace door;

void put_blinking(const char* text) {
  door_ansi("\x1b[5m");
  door_ansi(text);
  door_ansi("\x1b[0m");
}

void put_spaced_title(const int colours[19]) {
  static const char kFirst[] = "LESTOVANE";
  static const char kSecond[] = "DURMAZELLE";
  // Five bytes just hold the longest piece: three blanks, the letter and the terminating zero.
  char piece[5];
  for (int i = 0; kFirst[i]; i++) {
    door_color(colours[i]);
    std::snprintf(piece, sizeof piece, "%s%c", i == 0 ? "" : " ", kFirst[i]);
    door_puts(piece);
  }
  for (int i = 0; kSecond[i]; i++) {
    door_color(colours[9 + i]);
    std::snprintf(piece, sizeof piece, "%s%c", i == 0 ? "   " : " ", kSecond[i]);
    door_puts(piece);
  }
}

}  // namespace game
