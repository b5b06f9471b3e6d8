// The video BIOS: INT 10h over the screen value.  Every change bumps the
// screen's version and counts as machine activity, so a door drawing while it
// polls the keyboard is not put to sleep.
#include "pc/bios_video.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

namespace {

constexpr int kRows = textmode::Screen::kRows;
constexpr int kCols = textmode::Screen::kCols;

int clamp_row(int r) { return std::clamp(r, 0, kRows - 1); }
int clamp_col(int c) { return std::clamp(c, 0, kCols - 1); }

}  // namespace

void BiosVideo::changed() {
  ++screen_.version;
  machine_.note_drawing();
}

void BiosVideo::clear() {
  for (auto& row : screen_.cells) {
    for (textmode::Cell& c : row) c = textmode::Cell{' ', kPlainAttr};
  }
}

void BiosVideo::set_cursor(int row, int col) {
  screen_.cursor_row = clamp_row(row);
  screen_.cursor_col = clamp_col(col);
}

// 06h and 07h.  A window given partly off the screen is cut to the screen; a
// count of 0, or one at least the window's height, blanks the whole window.
void BiosVideo::scroll(Regs& r, bool up) {
  int top = clamp_row(r.ch()), left = clamp_col(r.cl());
  int bottom = clamp_row(r.dh()), right = clamp_col(r.dl());
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  int lines = r.al();
  if (lines == 0 || lines > height) lines = height;
  textmode::Cell blank{' ', r.bh()};
  for (int i = 0; i < height; ++i) {
    // Walk away from the side the lines move to, so each row is read before
    // it is overwritten.
    int row = up ? top + i : bottom - i;
    int from = up ? row + lines : row - lines;
    bool inside = up ? from <= bottom : from >= top;
    for (int c = left; c <= right; ++c) screen_.cells[row][c] = inside ? screen_.cells[from][c] : blank;
  }
  changed();
}

// 09h and 0Ah write on from the cursor through the following rows, as into
// video memory, and stop at the end of the page.
void BiosVideo::write_cells(std::uint8_t ch, const std::uint8_t* attr, unsigned count) {
  textmode::Cell* cells = &screen_.cells[0][0];
  unsigned at = static_cast<unsigned>(screen_.cursor_row * kCols + screen_.cursor_col);
  unsigned end = std::min<unsigned>(at + count, kRows * kCols);
  if (at >= end) return;
  for (unsigned i = at; i < end; ++i) {
    cells[i].ch = ch;
    if (attr) cells[i].attr = *attr;
  }
  changed();
}

void BiosVideo::line_feed() {
  if (screen_.cursor_row < kRows - 1) {
    ++screen_.cursor_row;
    return;
  }
  Regs whole;
  whole.set_al(1);
  whole.set_bh(kPlainAttr);
  whole.set_dh(kRows - 1);
  whole.set_dl(kCols - 1);
  scroll(whole, true);
}

void BiosVideo::teletype(std::uint8_t ch) {
  switch (ch) {
    case ascii::kCr:
      screen_.cursor_col = 0;
      break;
    case ascii::kLf:
      line_feed();
      break;
    case ascii::kBs:
      if (screen_.cursor_col > 0) --screen_.cursor_col;
      break;
    case ascii::kBel:
      ++screen_.bells;
      break;
    default:
      // In text mode the teletype keeps the attribute already in the cell.
      screen_.cells[screen_.cursor_row][screen_.cursor_col].ch = ch;
      if (++screen_.cursor_col == kCols) {
        screen_.cursor_col = 0;
        line_feed();
      }
      break;
  }
  changed();
}

void BiosVideo::int10(Regs& r) {
  switch (r.ah()) {
    case video_fn::kSetMode:
      clear();
      set_cursor(0, 0);
      cursor_shape_ = cursor_shape::kDefault;
      screen_.cursor_visible = true;
      changed();
      break;
    case video_fn::kSetCursorShape:
      cursor_shape_ = r.cx;
      screen_.cursor_visible = !(r.ch() & cursor_shape::kHidden);
      changed();
      break;
    case video_fn::kSetCursor:
      set_cursor(r.dh(), r.dl());
      changed();
      break;
    case video_fn::kGetCursor:
      r.set_dh(static_cast<std::uint8_t>(screen_.cursor_row));
      r.set_dl(static_cast<std::uint8_t>(screen_.cursor_col));
      r.cx = cursor_shape_;
      break;
    case video_fn::kScrollUp:
      scroll(r, true);
      break;
    case video_fn::kScrollDown:
      scroll(r, false);
      break;
    case video_fn::kReadCell: {
      const textmode::Cell& c = screen_.cells[screen_.cursor_row][screen_.cursor_col];
      r.set_ah(c.attr);
      r.set_al(c.ch);
      break;
    }
    case video_fn::kWriteCell: {
      std::uint8_t attr = r.bl();
      write_cells(r.al(), &attr, r.cx);
      break;
    }
    case video_fn::kWriteChar:
      write_cells(r.al(), nullptr, r.cx);
      break;
    case video_fn::kTeletype:
      teletype(r.al());
      break;
    case video_fn::kGetMode:
      r.set_al(kTextMode);
      r.set_ah(kCols);
      r.set_bh(0);
      break;
    default:
      break;  // not supported: nothing changes
  }
}

}  // namespace pc
