// The caller's terminal is libvterm.
#include <vterm.h>

#include "tests/support/terminal_screen.h"

namespace tavro::test {

// Puts libvterm behind TerminalScreen: feed_utf8 writes bytes to the emulator, cell reads its
// screen layer and the cursor readers ask its state layer. The constructor must switch on UTF-8
// and reset the screen before the first byte goes in.
struct TerminalScreen::Model {
  VTerm* vt = vterm_new(kRows, kCols);
  VTermScreen* screen = nullptr;
};

namespace {

// Default is tested first, because -1 has to stay distinct from an explicit index such as 7, even
// where both look the same.
int colour_index(const VTermColor& c, bool fg) {
  if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return -1;  // the door never sends direct colours
}

}  // namespace

TerminalScreen::TerminalScreen() : model_(new Model) {
  vterm_set_utf8(model_->vt, 1);
  model_->screen = vterm_obtain_screen(model_->vt);
  vterm_screen_reset(model_->screen, 1);
}

TerminalScreen::~TerminalScreen() {
  // The screen belongs to the VTerm and goes with it, so it needs no release of its own.
  vterm_free(model_->vt);
  delete model_;
}

void TerminalScreen::reset() { vterm_screen_reset(model_->screen, 1); }

void TerminalScreen::set_alternate_screen(bool on) { vterm_screen_enable_altscreen(model_->screen, on ? 1 : 0); }

void TerminalScreen::feed_utf8(std::string_view utf8) {
  if (!utf8.empty()) vterm_input_write(model_->vt, utf8.data(), utf8.size());
}

TerminalScreen::Cell TerminalScreen::cell(int r, int c) const {
  VTermScreenCell vc;
  Cell out;
  // libvterm returns 0 for a position off the screen; the caller then gets a default blank.
  if (!vterm_screen_get_cell(model_->screen, VTermPos{r, c}, &vc)) return out;
  out.ch = vc.chars[0] ? static_cast<char32_t>(vc.chars[0]) : U' ';
  out.fg = colour_index(vc.fg, true);
  out.bg = colour_index(vc.bg, false);
  out.bold = vc.attrs.bold;
  out.blink = vc.attrs.blink;
  out.reverse = vc.attrs.reverse;
  return out;
}

int TerminalScreen::cursor_row() const {
  VTermPos p;
  vterm_state_get_cursorpos(vterm_obtain_state(model_->vt), &p);
  return p.row;
}

int TerminalScreen::cursor_col() const {
  VTermPos p;
  vterm_state_get_cursorpos(vterm_obtain_state(model_->vt), &p);
  return p.col;
}

}  // namespace tavro::test
