// The caller's screen as a real terminal shows it: the byte stream the door
// sends, code page 437 turned into UTF-8 (a terminal would take raw bytes
// 80h-9Fh for C1 controls), fed through libvterm (terminal_screen_vterm.cpp)
// or, where libvterm cannot be had, the project's own model of a terminal
// (vt_model.h, terminal_screen_model.cpp).  Tests read rows, cells, colours
// and the cursor off it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavro::test {

class TerminalScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  struct Cell {
    char32_t ch = U' ';
    int fg = -1;  // ANSI colour 0..7 (8..15 when the terminal gave a bright one); -1 default
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    // The same as a PC text attribute: PC colour order, bold as the bright
    // bit, blink as bit 7, defaults light grey on black.
    std::uint8_t pc_attr() const;
  };

  TerminalScreen();
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  // Bytes as the door sends them (code page 437).
  void feed(std::string_view cp437);
  // Bytes already in UTF-8 (a line with UTF-8 translation).
  void feed_utf8(std::string_view utf8);
  // Back to a blank screen, cursor home, default colours.
  void reset();
  // Keeps the alternate screen apart from the terminal's own, as xterm
  // does (off by default: the alternate screen's switches are ignored).
  void set_alternate_screen(bool on);

  // Row r (0-based) as UTF-8, trailing blanks dropped.
  std::string row(int r) const;
  Cell cell(int r, int c) const;
  int cursor_row() const;
  int cursor_col() const;
  int find_row(std::string_view utf8) const;
  bool contains(std::string_view utf8) const { return find_row(utf8) >= 0; }
  std::string dump() const;

 private:
  struct Model;  // the terminal behind it
  Model* model_;
};

}  // namespace tavro::test
