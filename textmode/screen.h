// The PC's text screen as a value: 80x25 cells of character (code page 437)
// and attribute, and the cursor.  The PC's BIOS video model owns one; the sysop's
// view and the tests read it.
#pragma once

#include <cstdint>
#include <string>

namespace textmode {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;  // high nibble background (bit 7 blink), low nibble foreground
  bool operator==(const Cell&) const = default;
};

struct Screen {
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  Cell cells[kRows][kCols];
  int cursor_row = 0;
  int cursor_col = 0;
  bool cursor_visible = true;
  std::uint64_t version = 0;  // bumped on every change, so a view can skip idle frames
  std::uint64_t bells = 0;    // BEL characters written so far, so a view can beep for new ones

  // The characters of a row (code page 437 bytes), trailing blanks kept.
  std::string row_text(int row) const {
    std::string s;
    for (int c = 0; c < kCols; ++c) s += static_cast<char>(cells[row][c].ch);
    return s;
  }
};

}  // namespace textmode
