// The sysop's view as a renderer: from the frame on the terminal and the next
// one to the bytes that turn the one into the other.  Pure: the terminal's
// strings (from terminfo, looked up once) and a record of where the
// terminal's cursor and colours stand go in, text comes out; the view writes
// it in one call.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "textmode/screen.h"

namespace host {

// Cells of one row to draw again: `length` cells from `col`.
struct CellRun {
  int row = 0;
  int col = 0;
  int length = 0;
  bool operator==(const CellRun&) const = default;
};

// What a view must do to go from the frame it shows to the next one.
struct FrameChanges {
  std::vector<CellRun> runs;  // changed cells, row by row, left to right
  bool cursor_moved = false;
  bool cursor_visibility_changed = false;
  std::uint64_t bells = 0;  // BELs written since the last frame
};

// `last` is the frame on the terminal, nullptr when nothing is drawn yet
// (every cell is then a change).
FrameChanges frame_changes(const textmode::Screen* last, const textmode::Screen& next);

// What the terminal needs to be told, as its own strings.
struct TerminalStrings {
  std::array<std::string, 256> attr;   // each PC attribute from a reset (colours, bold, blink)
  std::array<std::string, 256> glyph;  // each code page 437 cell as text (UTF-8 or ASCII)
  // The cursor address: "ESC [ row ; col H" (1-based) unless `cup` is set,
  // which then holds the terminal's string for each cell, row by row.
  std::vector<std::string> cup;
  int cup_cols = 0;
  std::string cursor_on, cursor_off, bell, clear;
  // A terminal that wraps at once (no pending wrap) scrolls when its bottom
  // right cell is written; that cell is then left alone.
  bool avoid_last_cell = false;
  // The terminal's attributes are ANSI's SGR codes: a change of attribute is
  // then sent as the codes that change alone, in place of `attr`.
  bool ansi_sgr = false;
  int colours = 0;  // as AttributePieces
  // `clear` leaves every cell a blank of attribute 07h (the terminal erases
  // in the colours in force), so a first frame need not draw those.
  bool clear_is_blank = false;
};

// Where the terminal stands between frames.  Unknown until the first frame
// draws: a reset view starts from `TerminalState{}`.
struct TerminalState {
  int row = -1, col = -1;  // the cursor; -1 when not known (after the last column)
  int attr = -1;           // the attribute in force; -1 when not known
  int cursor_visible = -1;
};

// Appends to `out` what takes a `rows` x `cols` terminal from `last`
// (nullptr: the terminal was just cleared) to `next`.
void render_frame(const textmode::Screen* last, const textmode::Screen& next, const TerminalStrings& strings,
                  int rows, int cols, TerminalState& state, std::string& out);

// Appends `screen` as plain lines for the terminal's own screen, once the
// view has gone: each row's glyphs cut at `cols` (one fewer where the last
// column would wrap at once), its trailing blanks dropped, the blank rows
// below the last that holds something left out.
void render_lines(const textmode::Screen& screen, const TerminalStrings& strings, int cols, std::string& out);

// Appends the move of the cursor to `row`, `col` (0-based, within 80x25).
void append_cursor_move(const TerminalStrings& strings, int row, int col, std::string& out);

// The pieces a PC attribute's string is made of, as the terminal names them.
// `colours` is 16 (a colour each for the bright foregrounds), 8 (bright is
// bold) or 0 (a background shows as reverse, bright as bold).
struct AttributePieces {
  int colours = 0;
  std::string reset, bold, blink, reverse;
  std::array<std::string, 16> foreground;  // in ANSI colour order
  std::array<std::string, 8> background;
};
void set_attributes(TerminalStrings& strings, const AttributePieces& pieces);
// Cells as Unicode, or lines, corners and blocks approximated in ASCII.
void set_glyphs(TerminalStrings& strings, bool utf8);

// An xterm-like terminal's strings with 16 colours and UTF-8 (for tests).
TerminalStrings ansi_terminal_strings();

}  // namespace host
