// The main screen: the frame, the panel of cash, cargo and prices, the time
// line, the message rows and the command loop that reads one key per command.
#pragma once

// Rows 14..16 from column 41 are the message area.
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
// Cursor to column 41 of a message row.
void message_goto(int row);
// 38 blanks at column 41 of a message row.
void message_clear(int row);
// message_goto(row), then the text.
void message_puts(int row, const char* text);
