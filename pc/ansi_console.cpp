// The console's ANSI driver: a byte-at-a-time interpreter that keeps only its
// parse state, the graphic rendition and the saved cursor; the screen and the
// cursor are the BIOS's, read and changed through INT 10h.
#include "pc/ansi_console.h"

#include <algorithm>

#include "pc/bios_video.h"
#include "pc/pc.h"
#include "textmode/screen.h"

namespace pc {

namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kCsiOpen = '[';  // ESC [ starts a control sequence
constexpr std::uint8_t kTab = 0x09;
constexpr int kTabStop = 8;                 // DOS expands TAB to the next multiple of 8
constexpr std::size_t kMaxParamBytes = 32;  // far beyond any sequence understood here
constexpr int kMaxParams = 16;
constexpr int kMaxParamValue = 9999;
constexpr int kDefault = -1;  // a parameter left empty

constexpr int kLastRow = textmode::Screen::kRows - 1;
constexpr int kLastCol = textmode::Screen::kCols - 1;

// ANSI colour order (black red green yellow blue magenta cyan white) to the
// PC's (black blue green cyan red magenta brown grey).
constexpr std::uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kGrey = 7;

namespace sgr {
constexpr int kReset = 0;        // all attributes off: light grey on black
constexpr int kBold = 1;         // high-intensity foreground
constexpr int kBlink = 5;        // attribute bit 7
constexpr int kReverse = 7;      // foreground and background exchanged
constexpr int kForeground = 30;  // 30-37
constexpr int kBackground = 40;  // 40-47
}  // namespace sgr

namespace attr_bits {
constexpr std::uint8_t kBright = 0x08;  // foreground intensity
constexpr std::uint8_t kBlink = 0x80;   // blinking (or bright background)
}  // namespace attr_bits

void video(Regs& r) { int86(vec::kVideo, r); }

void get_cursor(int& row, int& col) {
  Regs r;
  r.set_ah(video_fn::kGetCursor);
  video(r);
  row = r.dh();
  col = r.dl();
}

void set_cursor(int row, int col) {
  Regs r;
  r.set_ah(video_fn::kSetCursor);
  r.set_dh(static_cast<std::uint8_t>(row));
  r.set_dl(static_cast<std::uint8_t>(col));
  video(r);
}

void teletype(std::uint8_t c) {
  Regs r;
  r.set_ah(video_fn::kTeletype);
  r.set_al(c);
  video(r);
}

void write_cells(std::uint8_t c, std::uint8_t attr, int count) {
  Regs r;
  r.set_ah(video_fn::kWriteCell);
  r.set_al(c);
  r.set_bl(attr);
  r.cx = static_cast<std::uint16_t>(count);
  video(r);
}

// Blanks rows top..bottom whole (BIOS 06h with AL = 0).
void clear_rows(int top, int bottom, std::uint8_t attr) {
  Regs r;
  r.set_ah(video_fn::kScrollUp);
  r.set_al(0);
  r.set_bh(attr);
  r.set_ch(static_cast<std::uint8_t>(top));
  r.set_cl(0);
  r.set_dh(static_cast<std::uint8_t>(bottom));
  r.set_dl(kLastCol);
  video(r);
}

int param(const int* p, int n, int i, int fallback) { return i < n && p[i] != kDefault ? p[i] : fallback; }

// A count or a 1-based position: empty and 0 both mean 1.
int at_least_one(const int* p, int n, int i) { return std::max(param(p, n, i, 1), 1); }

}  // namespace

std::uint8_t AnsiConsole::attribute() const {
  std::uint8_t fg = reverse_ ? bg_ : fg_;
  std::uint8_t bg = reverse_ ? fg_ : bg_;
  auto a = static_cast<std::uint8_t>(bg << 4 | fg);
  if (bold_) a |= attr_bits::kBright;
  if (blink_) a |= attr_bits::kBlink;
  return a;
}

void AnsiConsole::put(std::uint8_t c) {
  switch (state_) {
    case State::kText:
      if (c == kEsc) {
        state_ = State::kEscape;
      } else {
        put_text(c);
      }
      return;
    case State::kEscape:
      if (c == kCsiOpen) {
        state_ = State::kCsi;
        params_.clear();
        overlong_ = false;
      } else if (c != kEsc) {
        state_ = State::kText;  // ESC and a byte that starts nothing known: both dropped
      }
      return;
    case State::kCsi:
      if (c >= 0x20 && c <= 0x3F) {  // parameter and intermediate bytes
        if (params_.size() < kMaxParamBytes) {
          params_ += static_cast<char>(c);
        } else {
          overlong_ = true;
        }
      } else if (c >= 0x40 && c <= 0x7E) {  // the final byte names the function
        state_ = State::kText;
        if (!overlong_) run_sequence(c);
      } else if (c == kEsc) {
        state_ = State::kEscape;
      } else {
        // A byte no sequence can hold ends the broken one and is shown as text.
        state_ = State::kText;
        put_text(c);
      }
      return;
  }
}

void AnsiConsole::put_text(std::uint8_t c) {
  switch (c) {
    case ascii::kCr:
    case ascii::kLf:
    case ascii::kBs:
    case ascii::kBel:
      teletype(c);
      return;
    case kTab: {
      int row, col;
      get_cursor(row, col);
      for (int n = kTabStop - col % kTabStop; n > 0; --n) put_text(' ');
      return;
    }
    default: {
      int row, col;
      get_cursor(row, col);
      write_cells(c, attribute(), 1);
      if (col < kLastCol) {
        set_cursor(row, col + 1);
      } else {
        // Through the teletype, so the line feed scrolls at the bottom and a
        // hook on INT 10h sees it.
        teletype(ascii::kCr);
        teletype(ascii::kLf);
      }
      return;
    }
  }
}

void AnsiConsole::run_sequence(std::uint8_t final_byte) {
  int p[kMaxParams];
  int n = 0;
  int value = kDefault;
  for (char ch : params_) {
    if (ch >= '0' && ch <= '9') {
      value = std::min((value == kDefault ? 0 : value) * 10 + (ch - '0'), kMaxParamValue);
    } else if (ch == ';') {
      if (n < kMaxParams) p[n++] = value;
      value = kDefault;
    } else {
      return;  // private markers and intermediates: nothing this driver knows
    }
  }
  if (n < kMaxParams) p[n++] = value;

  int row, col;
  switch (final_byte) {
    case 'm':  // select graphic rendition
      select_rendition(p, n);
      return;
    case 'H':  // cursor position
    case 'f':
      set_cursor(std::min(at_least_one(p, n, 0), kLastRow + 1) - 1,
                 std::min(at_least_one(p, n, 1), kLastCol + 1) - 1);
      return;
    case 'A':  // cursor up
      get_cursor(row, col);
      set_cursor(std::max(row - at_least_one(p, n, 0), 0), col);
      return;
    case 'B':  // cursor down
      get_cursor(row, col);
      set_cursor(std::min(row + at_least_one(p, n, 0), kLastRow), col);
      return;
    case 'C':  // cursor forward
      get_cursor(row, col);
      set_cursor(row, std::min(col + at_least_one(p, n, 0), kLastCol));
      return;
    case 'D':  // cursor back
      get_cursor(row, col);
      set_cursor(row, std::max(col - at_least_one(p, n, 0), 0));
      return;
    case 'J':  // erase in display
      switch (param(p, n, 0, 0)) {
        case 0:  // cursor to the end of the screen
          get_cursor(row, col);
          write_cells(' ', attribute(), kLastCol + 1 - col);
          if (row < kLastRow) clear_rows(row + 1, kLastRow, attribute());
          return;
        case 1:  // the start of the screen to the cursor
          get_cursor(row, col);
          if (row > 0) clear_rows(0, row - 1, attribute());
          set_cursor(row, 0);
          write_cells(' ', attribute(), col + 1);
          set_cursor(row, col);
          return;
        case 2:  // the whole screen, and the cursor home
          clear_rows(0, kLastRow, attribute());
          set_cursor(0, 0);
          return;
      }
      return;
    case 'K':  // erase in line
      get_cursor(row, col);
      switch (param(p, n, 0, 0)) {
        case 0:  // cursor to the end of the line
          write_cells(' ', attribute(), kLastCol + 1 - col);
          return;
        case 1:  // start of the line to the cursor
          set_cursor(row, 0);
          write_cells(' ', attribute(), col + 1);
          set_cursor(row, col);
          return;
        case 2:  // the whole line
          set_cursor(row, 0);
          write_cells(' ', attribute(), kLastCol + 1);
          set_cursor(row, col);
          return;
      }
      return;
    case 's':  // save cursor position
      get_cursor(saved_row_, saved_col_);
      return;
    case 'u':  // restore cursor position
      set_cursor(saved_row_, saved_col_);
      return;
    default:
      return;  // unknown function: dropped
  }
}

void AnsiConsole::select_rendition(const int* p, int n) {
  for (int i = 0; i < n; ++i) {
    int v = p[i] == kDefault ? sgr::kReset : p[i];
    if (v == sgr::kReset) {
      fg_ = kGrey, bg_ = kBlack, bold_ = blink_ = reverse_ = false;
    } else if (v == sgr::kBold) {
      bold_ = true;
    } else if (v == sgr::kBlink) {
      blink_ = true;
    } else if (v == sgr::kReverse) {
      reverse_ = true;
    } else if (v >= sgr::kForeground && v < sgr::kForeground + 8) {
      fg_ = kAnsiToPc[v - sgr::kForeground];
    } else if (v >= sgr::kBackground && v < sgr::kBackground + 8) {
      bg_ = kAnsiToPc[v - sgr::kBackground];
    }
  }
}

}  // namespace pc
