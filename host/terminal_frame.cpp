// The sysop's view's renderer: the frame diff and the bytes it turns into.
#include "host/terminal_frame.h"

#include <cstring>

#include "textmode/cp437.h"

namespace host {

// Compares the two frames row by row and gathers each stretch of neighbouring changed cells into
// one run, so changes in columns 3, 4 and 7 give {r, 3, 2} and {r, 7, 1}. A run ends at the row's
// end, never crossing into the next. With no last frame the equality tests are skipped and each
// row becomes one full-width run.
FrameChanges frame_changes(const textmode::Screen* last, const textmode::Screen& next) {
  FrameChanges ch;
  static_assert(sizeof(textmode::Cell) == 2, "a cell is its two bytes, so rows compare as memory");
  for (int r = 0; r < textmode::Screen::kRows; ++r) {
    // Most rows of most frames are as they were.
    if (last && std::memcmp(last->cells[r], next.cells[r], sizeof next.cells[r]) == 0) continue;
    int c = 0;
    while (c < textmode::Screen::kCols) {
      if (last && last->cells[r][c] == next.cells[r][c]) {
        ++c;
        continue;
      }
      int start = c;
      while (c < textmode::Screen::kCols && !(last && last->cells[r][c] == next.cells[r][c])) ++c;
      ch.runs.push_back({r, start, c - start});
    }
  }
  ch.cursor_moved = !last || last->cursor_row != next.cursor_row || last->cursor_col != next.cursor_col;
  ch.cursor_visibility_changed = !last || last->cursor_visible != next.cursor_visible;
  // With no earlier frame, or a count that has not grown, there is nothing to ring; testing first
  // also keeps the subtraction from wrapping below zero.
  ch.bells = last && next.bells > last->bells ? next.bells - last->bells : 0;
  return ch;
}

namespace {

namespace attr {
constexpr std::uint8_t kForeground = 0x0F;  // bits 0-3, bit 3 the intensity
constexpr std::uint8_t kBright = 0x08;
constexpr std::uint8_t kBackground = 0x70;  // bits 4-6
constexpr int kBackgroundShift = 4;
constexpr std::uint8_t kBlink = 0x80;
}  // namespace attr

// PC colour order (black blue green cyan red magenta brown grey) to ANSI's
// (black red green yellow blue magenta cyan white).
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Digits come out lowest first, so they are collected in a buffer and appended backwards. The
// do-while makes 0 give one digit. n must not be negative, as the remainder would then not map to
// a digit.
void append_number(std::string& out, int n) {
  char digits[12];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (k > 0) out += digits[--k];
}

}  // namespace

// Row and col count from 0. The prepared table is laid out row after row, cup_cols entries each,
// so col must stay below cup_cols or the index falls into the next row. Without a table the
// sequence is built here, and it counts from 1: row 0, col 0 becomes ESC[1;1H.
void append_cursor_move(const TerminalStrings& s, int row, int col, std::string& out) {
  if (!s.cup.empty()) {
    out += s.cup[static_cast<std::size_t>(row * s.cup_cols + col)];
    return;
  }
  out += "\x1b[";
  append_number(out, row + 1);
  out += ';';
  append_number(out, col + 1);
  out += 'H';
}

namespace {

// The SGR codes that take the terminal from attribute `from` (-1: not
// known) to `to`, as "ESC [ codes m".
void append_sgr(const TerminalStrings& s, int from, int to, std::string& out) {
  std::string codes;
  auto code = [&](int n) {
    if (!codes.empty()) codes += ';';
    append_number(codes, n);
  };
  // From an unknown state only a reset gives firm ground. Grey on black is then set explicitly,
  // because a reset returns to the terminal's own default colours, which may be others; the
  // differences below are taken from 0x07.
  if (from < 0) {
    code(0);
    from = 0x07;
    // After a reset nothing is bold, blinking or reversed.
    int none = 0x07 & ~attr::kBright;
    if (s.colours == 0) {
      from = none;
    } else {
      code(30 + kPcToAnsi[7]);
      code(40);
    }
  }
  int fg_from = from & attr::kForeground, fg_to = to & attr::kForeground;
  int bg_from = (from & attr::kBackground) >> attr::kBackgroundShift;
  int bg_to = (to & attr::kBackground) >> attr::kBackgroundShift;
  if ((from ^ to) & attr::kBlink) code(to & attr::kBlink ? 5 : 25);
  // Only what differs is coded. With 16 colours, going from 0x07 to 0x1E gives 93 (bright yellow)
  // and 44 (blue background), sent together as ESC[93;44m.
  switch (s.colours) {
    case 16:
      if (fg_from != fg_to) code(fg_to & attr::kBright ? 90 + kPcToAnsi[fg_to & 7] : 30 + kPcToAnsi[fg_to]);
      if (bg_from != bg_to) code(40 + kPcToAnsi[bg_to]);
      break;
    case 8:
      if ((fg_from ^ fg_to) & attr::kBright) code(fg_to & attr::kBright ? 1 : 22);
      if ((fg_from & 7) != (fg_to & 7)) code(30 + kPcToAnsi[fg_to & 7]);
      if (bg_from != bg_to) code(40 + kPcToAnsi[bg_to]);
      break;
    default:
      if ((fg_from ^ fg_to) & attr::kBright) code(fg_to & attr::kBright ? 1 : 22);
      // Without colours a background shows only as reverse video, so a change from one non-black
      // background to another needs no code.
      if ((bg_from != 0) != (bg_to != 0)) code(bg_to != 0 ? 7 : 27);
      break;
  }
  if (codes.empty()) return;  // nothing that shows changes
  out += '\x1b';
  out += '[';
  out += codes;
  out += 'm';
}

wchar_t ascii_glyph(std::uint8_t ch) {
  char32_t g = textmode::cp437_glyph(ch);
  if (g < 0x7F) return static_cast<wchar_t>(g);
  if (ch == 0xB3 || ch == 0xBA) return L'|';
  if (ch == 0xC4 || ch == 0xCD) return L'-';
  // This range also covers 0xBA, 0xC4 and 0xCD, so the straight lines have to be tested before it.
  if (ch >= 0xB4 && ch <= 0xDA) return L'+';
  if ((ch >= 0xB0 && ch <= 0xB2) || (ch >= 0xDB && ch <= 0xDF)) return L'#';
  return L'?';
}

}  // namespace

// Fills one string for each of the 256 attribute bytes. Each starts with the reset, so it gives
// the right look whatever was set before; render_frame uses them when ansi_sgr is off.
void set_attributes(TerminalStrings& strings, const AttributePieces& p) {
  for (int a = 0; a < 256; ++a) {
    int fg = a & attr::kForeground;
    int bg = (a & attr::kBackground) >> attr::kBackgroundShift;
    std::string& s = strings.attr[static_cast<std::size_t>(a)];
    s = p.reset;
    if (a & attr::kBlink) s += p.blink;
    switch (p.colours) {
      case 16:
        // The colour is reordered but the intensity bit is kept as 8: PC colour 14 is 6 plus 8,
        // which becomes entry 3 + 8 = 11.
        s += p.foreground[static_cast<std::size_t>(kPcToAnsi[fg & 7] + (fg & attr::kBright))];
        s += p.background[static_cast<std::size_t>(kPcToAnsi[bg])];
        break;
      case 8:
        if (fg & attr::kBright) s += p.bold;
        s += p.foreground[static_cast<std::size_t>(kPcToAnsi[fg & 7])];
        s += p.background[static_cast<std::size_t>(kPcToAnsi[bg])];
        break;
      default:
        if (bg != 0) s += p.reverse;
        if (fg & attr::kBright) s += p.bold;
        break;
    }
  }
}

void set_glyphs(TerminalStrings& strings, bool utf8) {
  for (int ch = 0; ch < 256; ++ch) {
    std::string& g = strings.glyph[static_cast<std::size_t>(ch)];
    g.clear();
    auto b = static_cast<std::uint8_t>(ch);
    if (utf8) {
      textmode::append_utf8(g, textmode::cp437_glyph(b));
    } else {
      g += static_cast<char>(ascii_glyph(b));
    }
  }
}

TerminalStrings ansi_terminal_strings() {
  TerminalStrings s;
  AttributePieces p;
  p.colours = 16;
  p.reset = "\x1b[0m";
  p.bold = "\x1b[1m";
  p.blink = "\x1b[5m";
  p.reverse = "\x1b[7m";
  // Built by appending: g++ 12 warns of an overlapping copy for a literal
  // added to a string when it optimises.
  auto sgr = [](int n) {
    std::string code("\x1b[");
    append_number(code, n);
    code += 'm';
    return code;
  };
  // Entries 8 to 15 are the bright colours, whose codes start at 90, so entry 11 becomes 93.
  for (int i = 0; i < 16; ++i) p.foreground[static_cast<std::size_t>(i)] = sgr(i < 8 ? 30 + i : 90 + i - 8);
  for (int i = 0; i < 8; ++i) p.background[static_cast<std::size_t>(i)] = sgr(40 + i);
  set_attributes(s, p);
  set_glyphs(s, true);
  s.cursor_on = "\x1b[?25h";
  s.cursor_off = "\x1b[?25l";
  s.bell.assign(1, '\a');
  s.ansi_sgr = true;
  s.colours = 16;
  // The attribute goes out before the erase, since many terminals fill erased cells with the
  // current background.
  s.clear = s.attr[0x07];
  s.clear += "\x1b[H\x1b[2J";
  s.clear_is_blank = true;
  return s;
}

// Appends to out the bytes that turn the shown frame into next. state carries the terminal's
// cursor position, attribute and cursor visibility from call to call, so it must match what the
// terminal really has; moves and attributes already in effect are left out.
void render_frame(const textmode::Screen* last, const textmode::Screen& next, const TerminalStrings& strings,
                  int rows, int cols, TerminalState& state, std::string& out) {
  // A terminal just cleared to blanks is a frame of blanks.
  static const textmode::Screen kBlank = [] {
    textmode::Screen b;
    b.cursor_row = b.cursor_col = -1;
    b.cursor_visible = false;
    return b;
  }();
  FrameChanges ch = frame_changes(last || !strings.clear_is_blank ? last : &kBlank, next);
  // Counted against last itself and not taken from ch, which may have been compared with kBlank: a
  // first frame must not ring for earlier bells.
  std::uint64_t bells = last && next.bells > last->bells ? next.bells - last->bells : 0;
  for (const CellRun& run : ch.runs) {
    if (run.row >= rows || run.col >= cols) continue;
    int end = run.col + run.length < cols ? run.col + run.length : cols;
    // Writing the bottom right cell could scroll the terminal. On 80x25 a run over columns 70 to
    // 79 of row 24 stops after 78, and a run of column 79 alone is dropped by the next test.
    if (strings.avoid_last_cell && run.row == rows - 1 && end == cols) --end;
    if (end <= run.col) continue;
    if (state.row != run.row || state.col != run.col) append_cursor_move(strings, run.row, run.col, out);
    for (int c = run.col; c < end; ++c) {
      const textmode::Cell& cell = next.cells[run.row][c];
      if (cell.attr != state.attr) {
        if (strings.ansi_sgr) {
          append_sgr(strings, state.attr, cell.attr, out);
        } else {
          out += strings.attr[cell.attr];
        }
        state.attr = cell.attr;
      }
      out += strings.glyph[cell.ch];
    }
    // After the last column the cursor waits to wrap: where it is then
    // differs between terminals.
    state.row = end < cols ? run.row : -1;
    // The -1 matches no real position, so the next run or the final cursor placement sends a full
    // move.
    state.col = end < cols ? end : -1;
  }
  int visible = next.cursor_visible ? 1 : 0;
  if (visible != state.cursor_visible) {
    out += visible ? strings.cursor_on : strings.cursor_off;
    state.cursor_visible = visible;
  }
  if (next.cursor_row < rows && next.cursor_col < cols &&
      (state.row != next.cursor_row || state.col != next.cursor_col)) {
    append_cursor_move(strings, next.cursor_row, next.cursor_col, out);
    state.row = next.cursor_row;
    state.col = next.cursor_col;
  }
  // However many bells were counted, one is sent per frame.
  if (bells) out += strings.bell;
}

// Writes the screen as plain text lines without attributes or cursor moves, leaving out blanks at
// the end of each row and blank rows at the bottom. Blank rows in between stay as empty lines.
void render_lines(const textmode::Screen& screen, const TerminalStrings& strings, int cols, std::string& out) {
  auto blank = [](const textmode::Cell& cell) { return cell.ch == ' ' || cell.ch == 0; };
  int width = cols < textmode::Screen::kCols ? cols : textmode::Screen::kCols;
  // Only a row that fills the terminal's full width can reach its last column: with 80 columns 79
  // cells are written, with 100 all 80.
  if (strings.avoid_last_cell && width == cols) --width;
  int rows = textmode::Screen::kRows;
  auto length = [&](int r) {
    int n = width;
    while (n > 0 && blank(screen.cells[r][n - 1])) --n;
    return n;
  };
  while (rows > 0 && length(rows - 1) == 0) --rows;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0, n = length(r); c < n; ++c) out += strings.glyph[screen.cells[r][c].ch];
    out += "\r\n";
  }
}

}  // namespace host
