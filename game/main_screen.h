// The main screen: the frame, the panel of cash, cargo and prices, the time
// line, the message rows and the command loop that reads one key per command.
#pragma once

// The message area: three rows from column 41, right of the panel.
constexpr int kMessageTop = 14;
constexpr int kMessageMiddle = 15;
constexpr int kMessageBottom = 16;
constexpr int kMessageColumn = 41;
constexpr int kMessageWidth = 38;

void draw_main_screen();
void draw_time_line();   // row 22: minutes used and left
void refresh_panel();
// Runs until the session ends; then ends the program itself (exit code 0).
void command_loop();
// Closes a session that is ending (a carrier loss, a limit, the sysop) and
// ends the program; the session's own exit reason is kept.
[[noreturn]] void close_ending_session();
// Cursor to the start of a message row.
void message_goto(int row);
// Blanks over a message row.
void message_clear(int row);
// message_goto(row), then the text.
void message_puts(int row, const char* text);
