// The caller's terminal is the project's own model (vt_model.h).
#include "tests/support/terminal_screen.h"
#include "tests/support/vt_model.h"

namespace tavro::test {

// Puts the project's VtModel behind TerminalScreen: feed_utf8 passes bytes in, and cell and the
// cursor readers report what they left. The constructor allocates the model and the destructor
// deletes it.
struct TerminalScreen::Model {
  VtModel vt;
};

TerminalScreen::TerminalScreen() : model_(new Model) {}

TerminalScreen::~TerminalScreen() { delete model_; }

void TerminalScreen::reset() { model_->vt.reset(); }

void TerminalScreen::set_alternate_screen(bool on) { model_->vt.set_alternate_screen(on); }

void TerminalScreen::feed_utf8(std::string_view utf8) { model_->vt.feed_utf8(utf8); }

TerminalScreen::Cell TerminalScreen::cell(int r, int c) const {
  Cell out;
  // A position off the 25 by 80 grid reads as a default blank and never reaches the model.
  if (r < 0 || r >= kRows || c < 0 || c >= kCols) return out;
  const VtModel::Cell& vc = model_->vt.cell(r, c);
  // Erased cells hold 0, given out as a space so that row can trim them.
  out.ch = vc.ch ? vc.ch : U' ';
  out.fg = vc.pen.fg;
  out.bg = vc.pen.bg;
  out.bold = vc.pen.bold;
  out.blink = vc.pen.blink;
  out.reverse = vc.pen.reverse;
  return out;
}

int TerminalScreen::cursor_row() const { return model_->vt.cursor_row(); }

int TerminalScreen::cursor_col() const { return model_->vt.cursor_col(); }

}  // namespace tavro::test
