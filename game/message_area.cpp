// The message area of the main screen and the warning bell.
#include "game/message_area.h"

#include "door/door_session.h"
#include "door/terminal_output.h"

namespace game {

using namespace door;

namespace {

constexpr char kBlankRow[] = "                                      ";
static_assert(sizeof kBlankRow - 1 == kMessageWidth);

}  // namespace

void message_goto(int row) { door_gotoxy(row, kMessageColumn); }

void message_clear(int row) {
  message_goto(row);
  door_puts(kBlankRow);
}

void message_puts(int row, const char* text) {
  message_goto(row);
  door_puts(text);
}

int message_room(std::size_t prompt_length) {
  return prompt_length >= kMessageWidth ? 0 : kMessageWidth - static_cast<int>(prompt_length);
}

}  // namespace game
