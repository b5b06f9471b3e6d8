/*
 * Models a terminal as a grid of cells, a cursor and a pen. feed_utf8 assembles bytes into
 * characters and hands each to put, whose state decides whether it is drawn, obeyed as a control
 * or collected into an escape sequence. A finished sequence goes to csi or private_mode, which
 * read its numbers through param. All state persists between calls, so a character or sequence may
 * be split across feeds.
 */
#include "tests/support/vt_model.h"

#include <algorithm>
#include <cstdlib>

namespace tavro::test {

namespace {

constexpr char32_t kEsc = 0x1B;
constexpr int kTabWidth = 8;

}  // namespace

// Also reached from the stream through ESC c. alternate_allowed_ is left alone, so the test's
// choice outlives a reset.
void VtModel::reset() {
  for (auto& row : cells_) {
    for (Cell& c : row) c = Cell{};
  }
  row_ = col_ = 0;
  pending_wrap_ = false;
  on_alternate_ = false;
  pen_ = Pen{};
  // A restore with no save before it thus goes to the top left with the default pen.
  saved_row_ = saved_col_ = 0;
  saved_pen_ = Pen{};
  state_ = State::kText;
  params_.clear();
  partial_left_ = 0;
}

// Each continuation byte adds six bits: E2 95 90 starts with 2, becomes 95h, then 2550h, and only
// then reaches put. A continuation byte with no lead before it is dropped.
void VtModel::feed_utf8(std::string_view utf8) {
  for (unsigned char b : utf8) {
    if (partial_left_ > 0) {
      if ((b & 0xC0) == 0x80) {
        partial_ = (partial_ << 6) | (b & 0x3F);
        if (--partial_left_ == 0) put(partial_);
        continue;
      }
      // The byte that broke it is not lost: it falls through and is taken as the start of a new
      // character.
      partial_left_ = 0;  // a broken character is dropped
    }
    if (b < 0x80) {
      put(b);
    } else if ((b & 0xE0) == 0xC0) {
      partial_ = b & 0x1F;
      partial_left_ = 1;
    } else if ((b & 0xF0) == 0xE0) {
      partial_ = b & 0x0F;
      partial_left_ = 2;
    } else if ((b & 0xF8) == 0xF0) {
      partial_ = b & 0x07;
      partial_left_ = 3;
    }
  }
}

void VtModel::put(char32_t cp) {
  switch (state_) {
    case State::kEscape:
      // A control inside a sequence acts at once and the sequence goes on
      // (CAN and SUB end it, ESC starts it again).
      if (cp < 0x20) {
        if (cp == 0x18 || cp == 0x1A) state_ = State::kText;
        if (cp != 0x18 && cp != 0x1A) control(cp);
        return;
      }
      // Set first, so a one-character sequence, known or not, ends here; the branches that open a
      // longer one override it.
      state_ = State::kText;
      if (cp == '[') {
        state_ = State::kCsi;
        params_.clear();
        private_ = false;
      } else if (cp == '7') {
        saved_row_ = row_;
        saved_col_ = cursor_col();
        saved_pen_ = pen_;
      } else if (cp == '8') {
        row_ = saved_row_;
        col_ = saved_col_;
        pen_ = saved_pen_;
        pending_wrap_ = false;
      } else if (cp == ']' || cp == 'P' || cp == '_' || cp == '^') {
        state_ = State::kIgnoreString;
      } else if (cp == 'c') {
        reset();
      }
      return;
    case State::kCsi:
      if (cp == 0x18 || cp == 0x1A) {
        state_ = State::kText;
      } else if (cp < 0x20) {
        control(cp);  // a control inside a sequence acts at once
      } else if (cp >= 0x40 && cp <= 0x7E) {
        state_ = State::kText;
        // Kept apart from csi, where the same final letter could mean something else.
        if (private_) {
          private_mode(static_cast<char>(cp));
        } else {
          csi(static_cast<char>(cp));
        }
      } else if (cp == '?' || cp == '>' || cp == '=') {
        private_ = true;
      } else {
        // Digits and semicolons are kept as they come; param splits them once the final character
        // is known.
        params_ += static_cast<char>(cp);
      }
      return;
    case State::kIgnoreString:
      // With the two-character ending, the ESC is swallowed like the rest and the backslash closes
      // the string.
      if (cp == 0x07 || cp == '\\') state_ = State::kText;
      return;
    case State::kText:
      break;
  }
  if (cp < 0x20 || cp == 0x7F) {
    control(cp);
    return;
  }
  // The wrap waits for the next printable character. A full 80-column row followed by CR LF
  // therefore moves down one row, not two, and the bottom right cell can be filled without
  // scrolling.
  if (pending_wrap_) {
    pending_wrap_ = false;
    col_ = 0;
    line_feed();
  }
  Cell& c = cells_[row_][col_];
  c.ch = cp;
  c.pen = pen_;
  if (col_ == kCols - 1) {
    pending_wrap_ = true;
  } else {
    ++col_;
  }
}

void VtModel::control(char32_t c) {
  switch (c) {
    case kEsc:
      state_ = State::kEscape;
      return;
    case '\r':
      col_ = 0;
      pending_wrap_ = false;
      return;
    case '\n':
    case 0x0B:  // VT
    case 0x0C:  // FF: a line feed, as xterm takes it
      line_feed();
      return;
    case '\b':
      pending_wrap_ = false;
      if (col_ > 0) --col_;
      return;
    case '\t':
      pending_wrap_ = false;
      // Goes to the next multiple of 8, held to the last column: from 10 to 16, from 76 to 79.
      col_ = std::min(kCols - 1, (col_ / kTabWidth + 1) * kTabWidth);
      return;
    default:
      return;  // BEL and the rest show nothing
  }
}

// Keeps the column; only the bottom row scrolls, and the top row is then lost.
void VtModel::line_feed() {
  if (row_ < kRows - 1) {
    ++row_;
    return;
  }
  for (int r = 0; r + 1 < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) cells_[r][c] = cells_[r + 1][c];
  }
  // The new line is blank in the colours in force.
  erase(kRows - 1, 0, kCols);
}

// Blanks columns from `from` up to but not including `to`, and leaves the cursor where it is.
void VtModel::erase(int row, int from, int to) {
  // An erased cell keeps the whole pen in force, as libvterm's does.
  const Pen& blank = pen_;
  for (int c = from; c < to; ++c) {
    cells_[row][c].ch = 0;
    cells_[row][c].pen = blank;
  }
}

// Finds the i-th field between semicolons; a missing or empty one gives the fallback. With "5;;7",
// field 0 is 5, field 1 is the fallback, field 2 is 7 and field 3 is the fallback again.
int VtModel::param(std::size_t i, int fallback) const {
  std::size_t start = 0;
  for (std::size_t k = 0; k < i; ++k) {
    start = params_.find(';', start);
    if (start == std::string::npos) return fallback;
    ++start;
  }
  std::size_t end = params_.find(';', start);
  std::string text = params_.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (text.empty()) return fallback;
  return std::atoi(text.c_str());
}

void VtModel::csi(char final) {
  auto clamp_row = [](int r) { return std::clamp(r, 0, kRows - 1); };
  auto clamp_col = [](int c) { return std::clamp(c, 0, kCols - 1); };
  // A count of 0 or none moves by one, so ESC[A and ESC[0A do the same.
  int n = std::max(1, param(0, 1));
  int col = cursor_col();
  switch (final) {
    case 'H':
    case 'f':
      // Positions arrive 1-based: ESC[5;10H goes to row 4, column 9, and a 0 is clamped to the
      // first row or column.
      row_ = clamp_row(param(0, 1) - 1);
      col_ = clamp_col(param(1, 1) - 1);
      break;
    case 'A':
      row_ = clamp_row(row_ - n);
      col_ = col;
      break;
    case 'B':
      row_ = clamp_row(row_ + n);
      col_ = col;
      break;
    case 'C':
      col_ = clamp_col(col + n);
      break;
    case 'D':
      col_ = clamp_col(col - n);
      break;
    case 'E':
      row_ = clamp_row(row_ + n);
      col_ = 0;
      break;
    case 'F':
      row_ = clamp_row(row_ - n);
      col_ = 0;
      break;
    case 'G':
    case '`':
      col_ = clamp_col(param(0, 1) - 1);
      break;
    case 'd':
      row_ = clamp_row(param(0, 1) - 1);
      col_ = col;
      break;
    // Modes 0 and 1 both include the cursor's own cell, hence col + 1 in mode 1. Mode 2 clears
    // everything without homing the cursor.
    case 'J': {
      int mode = param(0, 0);
      if (mode == 0) {
        erase(row_, col, kCols);
        for (int r = row_ + 1; r < kRows; ++r) erase(r, 0, kCols);
      } else if (mode == 1) {
        for (int r = 0; r < row_; ++r) erase(r, 0, kCols);
        erase(row_, 0, col + 1);
      } else if (mode == 2) {
        for (int r = 0; r < kRows; ++r) erase(r, 0, kCols);
      }
      break;
    }
    case 'K': {
      int mode = param(0, 0);
      if (mode == 0) erase(row_, col, kCols);
      if (mode == 1) erase(row_, 0, col + 1);
      if (mode == 2) erase(row_, 0, kCols);
      break;
    }
    case 'm':
      sgr();
      return;  // the pending wrap stays
    default:
      return;  // a sequence the model does not know changes nothing
  }
  // After a move or an erase the next character must land at the cursor, not on the row below.
  pending_wrap_ = false;
}

void VtModel::private_mode(char final) {
  if (!alternate_allowed_ || (final != 'h' && final != 'l')) return;
  int mode = param(0, 0);
  if (mode != 1049 && mode != 1047 && mode != 47) return;
  bool to_alternate = final == 'h';
  // Repeating a switch must do nothing: a second entry would copy the alternate screen over the
  // saved main one.
  if (to_alternate == on_alternate_) return;
  // Uses the same save slot as ESC 7, so either save overwrites the other.
  if (mode == 1049 && to_alternate) {
    saved_row_ = row_;
    saved_col_ = cursor_col();
    saved_pen_ = pen_;
  }
  if (to_alternate) {
    // cells_ is the screen on show, whichever it is, so drawing code need not know about the
    // switch; the main screen waits in main_cells_.
    std::copy(&cells_[0][0], &cells_[0][0] + kRows * kCols, &main_cells_[0][0]);
    for (auto& row : cells_) {
      for (Cell& c : row) c = Cell{};
    }
  } else {
    std::copy(&main_cells_[0][0], &main_cells_[0][0] + kRows * kCols, &cells_[0][0]);
  }
  on_alternate_ = to_alternate;
  if (mode == 1049 && !to_alternate) {
    row_ = saved_row_;
    col_ = saved_col_;
    pen_ = saved_pen_;
    pending_wrap_ = false;
  }
}

void VtModel::sgr() {
  // Codes apply from left to right: "0;1;33" clears the pen, sets bold, then gives foreground 3.
  // An empty list reads as a single 0 and so resets the pen.
  for (std::size_t i = 0;; ++i) {
    int p = param(i, 0);
    if (p == 0) {
      pen_ = Pen{};
    } else if (p == 1) {
      pen_.bold = true;
    } else if (p == 5) {
      pen_.blink = true;
    } else if (p == 7) {
      pen_.reverse = true;
    } else if (p == 22) {
      pen_.bold = false;
    } else if (p == 25) {
      pen_.blink = false;
    } else if (p == 27) {
      pen_.reverse = false;
    } else if (p >= 30 && p <= 37) {
      pen_.fg = p - 30;
    } else if (p == 39) {
      pen_.fg = -1;
    } else if (p >= 40 && p <= 47) {
      pen_.bg = p - 40;
    } else if (p == 49) {
      pen_.bg = -1;
    } else if (p >= 90 && p <= 97) {
      // Bright colours follow the plain eight, so 97 gives 15.
      pen_.fg = p - 90 + 8;
    } else if (p >= 100 && p <= 107) {
      pen_.bg = p - 100 + 8;
    }
    // Looks for the semicolon after field i; without one, that was the last field. This test is
    // needed because param gives 0 for a missing field, which would read as a reset.
    std::size_t next = 0, at = 0;
    for (std::size_t k = 0; k <= i; ++k) {
      next = params_.find(';', at);
      if (next == std::string::npos) break;
      at = next + 1;
    }
    if (next == std::string::npos) return;
  }
}

}  // namespace tavro::test
