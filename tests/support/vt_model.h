// A small model of a caller's ANSI terminal, the project's own: the part of
// what a VT100-like terminal does that the door and the tests send (text in
// UTF-8 with a pending wrap at the last column, CR, LF, BS, TAB, scrolling,
// cursor moves, erases in the colours in force, SGR colours, bold, blink
// and reverse, ESC 7 and ESC 8's saved cursor, the alternate screen).  Anything else is read and ignored.  The
// session harness shows the caller's screen with it where libvterm cannot
// be had (the Windows build); a Linux test holds it to libvterm's screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavro::test {

class VtModel {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  struct Pen {
    int fg = -1;  // ANSI colour 0..15, -1 default
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool operator==(const Pen&) const = default;
  };
  struct Cell {
    char32_t ch = 0;  // 0: never written (erased)
    Pen pen;
  };

  VtModel() { reset(); }
  void reset();
  // Keeps the alternate screen (CSI ? 1049 h and l, 1047, 47) apart from
  // the main one; off, their switches are ignored.
  void set_alternate_screen(bool on) { alternate_allowed_ = on; }
  void feed_utf8(std::string_view utf8);

  const Cell& cell(int r, int c) const { return cells_[r][c]; }
  int cursor_row() const { return row_; }
  int cursor_col() const { return col_ < kCols ? col_ : kCols - 1; }

 private:
  void put(char32_t cp);
  void control(char32_t c);
  void csi(char final);
  void private_mode(char final);
  void sgr();
  void line_feed();
  void erase(int row, int from, int to);
  int param(std::size_t i, int fallback) const;

  Cell cells_[kRows][kCols];
  Cell main_cells_[kRows][kCols];  // the main screen while the alternate shows
  bool alternate_allowed_ = false, on_alternate_ = false;
  int row_ = 0, col_ = 0;
  bool pending_wrap_ = false;
  Pen pen_;
  int saved_row_ = 0, saved_col_ = 0;
  Pen saved_pen_;

  enum class State { kText, kEscape, kCsi, kIgnoreString } state_ = State::kText;
  std::string params_;
  bool private_ = false;
  // A UTF-8 character split between feeds.
  char32_t partial_ = 0;
  int partial_left_ = 0;
};

}  // namespace tavro::test
