// The caller's terminal: libvterm behind a small reading interface.
#include "tests/support/terminal_screen.h"

#include <vterm.h>

#include <cstdio>
#include <utility>

#include "textmode/cp437.h"

namespace tavro::test {

namespace {

// ANSI colour numbers (red 1, green 2, yellow 3, blue 4...) to the PC's
// (blue 1, green 2, cyan 3, red 4...).
constexpr std::uint8_t kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::uint8_t kBright = 0x08;  // PC attribute: bright foreground
constexpr std::uint8_t kBlink = 0x80;   // PC attribute: blink
constexpr std::uint8_t kDefaultFg = 7;  // light grey
constexpr std::uint8_t kDefaultBg = 0;  // black

int colour_index(const VTermColor& c, bool fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -1;  // the door never sends direct colours
}

}  // namespace

std::uint8_t TerminalScreen::Cell::pc_attr() const {
  int f = fg < 0 ? kDefaultFg : kPcOfAnsi[fg & 7] | (fg >= 8 ? kBright : 0);
  int b = bg < 0 ? kDefaultBg : kPcOfAnsi[bg & 7];
  if (bold) f |= kBright;
  if (reverse) std::swap(f, b);
  return static_cast<std::uint8_t>((b << 4) | f | (blink ? kBlink : 0));
}

TerminalScreen::TerminalScreen() : vt_(vterm_new(kRows, kCols)) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

TerminalScreen::~TerminalScreen() { vterm_free(vt_); }

void TerminalScreen::reset() { vterm_screen_reset(screen_, 1); }

void TerminalScreen::set_alternate_screen(bool on) { vterm_screen_enable_altscreen(screen_, on ? 1 : 0); }

void TerminalScreen::feed(std::string_view cp437) { feed_utf8(textmode::cp437_to_utf8(cp437)); }

void TerminalScreen::feed_utf8(std::string_view utf8) {
  if (!utf8.empty()) vterm_input_write(vt_, utf8.data(), utf8.size());
}

TerminalScreen::Cell TerminalScreen::cell(int r, int c) const {
  VTermScreenCell vc;
  Cell out;
  if (!vterm_screen_get_cell(screen_, VTermPos{r, c}, &vc)) return out;
  out.ch = vc.chars[0] ? static_cast<char32_t>(vc.chars[0]) : U' ';
  out.fg = colour_index(vc.fg, true);
  out.bg = colour_index(vc.bg, false);
  out.bold = vc.attrs.bold;
  out.blink = vc.attrs.blink;
  out.reverse = vc.attrs.reverse;
  return out;
}

std::string TerminalScreen::row(int r) const {
  std::u32string cps;
  for (int c = 0; c < kCols; ++c) cps += cell(r, c).ch;
  while (!cps.empty() && cps.back() == U' ') cps.pop_back();
  std::string out;
  for (char32_t cp : cps) textmode::append_utf8(out, cp);
  return out;
}

int TerminalScreen::cursor_row() const {
  VTermPos p;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  return p.row;
}

int TerminalScreen::cursor_col() const {
  VTermPos p;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
  return p.col;
}

int TerminalScreen::find_row(std::string_view utf8) const {
  for (int r = 0; r < kRows; ++r) {
    if (row(r).find(utf8) != std::string::npos) return r;
  }
  return -1;
}

std::string TerminalScreen::dump() const {
  std::string out;
  for (int r = 0; r < kRows; ++r) {
    char label[8];
    std::snprintf(label, sizeof label, "%2d|", r);
    out += label;
    out += row(r);
    out += '\n';
  }
  return out;
}

}  // namespace tavro::test
