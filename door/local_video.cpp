// The sysop's screen: the door's own BIOS writes with a current attribute,
// and the hooks that keep every writer (the door, the console's ANSI driver,
// the program's standard output) inside the text window above the two status
// rows.  The hooks watch the few BIOS and DOS calls that could reach rows 23
// and 24 -- line feeds, scrolls, cursor moves below the window -- and turn
// them into a scroll of the window.  Rows and columns are 0-based here, as
// the BIOS counts them, except where an operation says otherwise.
#include "door/local_video.h"

#include "door/door_state.h"
#include "door/timer.h"

namespace door {

namespace {

// What the door asks of the video BIOS.
namespace bios {
constexpr std::uint8_t kPage = 0;         // the one text page
constexpr std::uint8_t kFillAttr = 0x07;  // light grey on black for lines brought in
}  // namespace bios

// DOS's standard handles.
namespace dos {
constexpr std::uint16_t kStdout = 1;
constexpr std::uint16_t kStderr = 2;
}  // namespace dos

constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kFirstPrintable = 0x20;
constexpr std::uint8_t kLastColumn = 79;
constexpr std::uint8_t kLastRow = 24;
constexpr std::uint8_t kStatusRow = 24;            // where a status row's wrap lands
constexpr std::uint8_t kWindowLastRow = 22;        // the last row above the status rows
constexpr std::uint16_t kWholeScreenEnd = 0x184F;  // row 24, column 79

// The video BIOS as it was before the hook: the hook's own calls go there so
// they are not watched again.
void bios_call(pc::Regs& r) {
  pc::Handler previous = state.hooks.saved_int10;
  if (previous) {
    previous(r);
  } else {
    pc::int86(pc::vec::kVideo, r);  // no hook in place: the BIOS itself
  }
}

void bios_cursor(std::uint8_t* row, std::uint8_t* column) {
  pc::Regs r;
  r.set_ah(pc::video_fn::kGetCursor);
  r.set_bh(bios::kPage);
  bios_call(r);
  *row = r.dh();
  *column = r.dl();
}

// One line up within the window; the line brought in is light grey on black.
void scroll_window() {
  pc::Regs r;
  r.set_ah(pc::video_fn::kScrollUp);
  r.set_al(1);
  r.set_bh(bios::kFillAttr);
  r.set_ch(state.window.window_top);
  r.set_cl(state.window.window_left);
  r.set_dh(state.window.window_bottom);
  r.set_dl(state.window.window_right);
  bios_call(r);
}

void int10(pc::Regs& r) { pc::int86(pc::vec::kVideo, r); }

void set_cursor(std::uint8_t row, std::uint8_t column) {
  pc::Regs r;
  r.set_ah(pc::video_fn::kSetCursor);
  r.set_bh(bios::kPage);
  r.set_dh(row);
  r.set_dl(column);
  int10(r);
}

void get_cursor(std::uint8_t* row, std::uint8_t* column) {
  pc::Regs r;
  r.set_ah(pc::video_fn::kGetCursor);
  r.set_bh(bios::kPage);
  int10(r);
  *row = r.dh();
  *column = r.dl();
}

void teletype(std::uint8_t c) {
  pc::Regs r;
  r.set_ah(pc::video_fn::kTeletype);
  r.set_al(c);
  r.set_bh(bios::kPage);
  int10(r);
}

// Passes a call on with DH changed for the BIOS only: the caller keeps the DH
// it had, as on the real machine the hook restores what it touched.
void pass_with_row(pc::Regs& r, std::uint8_t row) {
  std::uint8_t callers_row = r.dh();
  r.set_dh(row);
  bios_call(r);
  r.set_dh(callers_row);
}

}  // namespace

void video_gotoxy(int row, int column) {
  set_cursor(static_cast<std::uint8_t>(row - 1), static_cast<std::uint8_t>(column - 1));
}

void video_set_attr(int attribute) { state.window.current_attr = static_cast<std::uint8_t>(attribute & 0xFF); }

int video_get_attr() { return state.window.current_attr; }

void video_putc(std::uint8_t c) {
  if (c < kFirstPrintable) {
    teletype(c);
  } else {
    video_put_char(c);
  }
}

// The teletype test is made on the byte taken as signed, so the upper half of
// the character set goes to the teletype and keeps the attribute on screen.
void video_puts(const char* s) {
  for (; *s; ++s) {
    auto c = static_cast<std::uint8_t>(*s);
    if (static_cast<signed char>(c) < static_cast<signed char>(kFirstPrintable)) {
      teletype(c);
    } else {
      video_put_char(c);
    }
  }
}

void video_put_char(std::uint8_t c) {
  pc::Regs r;
  r.set_ah(pc::video_fn::kWriteCell);
  r.set_al(c);
  r.set_bh(bios::kPage);
  r.set_bl(state.window.current_attr);
  r.cx = 1;
  int10(r);

  std::uint8_t row = 0, column = 0;
  get_cursor(&row, &column);
  if (column < kLastColumn) {
    set_cursor(row, static_cast<std::uint8_t>(column + 1));
  } else if (state.session.status_busy) {
    // The status rows end at the screen's last cell: no scroll there.
    set_cursor(kStatusRow, 0);
  } else {
    teletype(kCr);
    teletype(kLf);
  }
}

void video_clear_all() {
  video_open_full();
  video_gotoxy(1, 1);
  pc::Regs r;
  r.set_ah(pc::video_fn::kScrollUp);
  r.set_al(0);
  r.set_bh(bios::kFillAttr);
  r.cx = 0;
  r.dx = kWholeScreenEnd;
  int10(r);
  state.timer.status_refresh_due = true;
}

void video_open_full() {
  pc::disable();
  state.window.window_bottom = kLastRow;
  pc::enable();
  set_cursor(kWindowLastRow, 0);
}

void video_close_window() {
  std::uint8_t row = 0, column = 0;
  get_cursor(&row, &column);
  if (row > kWindowLastRow) {
    row = kWindowLastRow;
    set_cursor(row, column);
  }
  pc::disable();
  state.window.window_bottom = row;
  pc::enable();
}

int video_cursor_row() {
  std::uint8_t row = 0, column = 0;
  get_cursor(&row, &column);
  return row + 1;
}

int video_cursor_col() {
  std::uint8_t row = 0, column = 0;
  get_cursor(&row, &column);
  return column + 1;
}

void video_hook(pc::Regs& r) {
  switch (r.ah()) {
    case pc::video_fn::kTeletype: {  // teletype output
      if (r.al() != kLf) break;
      std::uint8_t row = 0, column = 0;
      bios_cursor(&row, &column);
      if (row < state.window.window_bottom) break;
      // At the window's bottom the line feed becomes a scroll of the window
      // alone; the cursor stays where it is.
      scroll_window();
      r.carry = false;
      return;
    }
    case pc::video_fn::kScrollUp:  // scroll up or clear
      if (r.dh() >= state.window.window_bottom) {
        pass_with_row(r, state.window.window_bottom);
        return;
      }
      break;
    case pc::video_fn::kWriteCell:  // write character and attribute
      // A console driver drawing this way hands its colour to the door.
      state.window.current_attr = r.bl();
      break;
    case pc::video_fn::kSetCursor:  // set cursor position
      if (r.dh() <= state.window.window_bottom) break;
      // A move below the window scrolls it, once for a run of moves to the
      // same row, and lands on the window's bottom row.
      if (r.dh() != state.window.last_scroll_row) {
        scroll_window();
        state.window.last_scroll_row = r.dh();
      }
      pass_with_row(r, state.window.window_bottom);
      return;
    default:
      break;
  }
  bios_call(r);
}

void dos_hook(pc::Regs& r) {
  pc::Handler previous = state.hooks.saved_int21;
  switch (r.ah()) {
    case pc::dos_fn::kDisplayChar: {  // display character
      if (r.dl() != kLf) break;
      std::uint8_t row = 0, column = 0;
      bios_cursor(&row, &column);
      if (row < state.window.window_bottom) break;
      scroll_window();
      r.set_al(r.dl());
      return;
    }
    case pc::dos_fn::kWrite: {  // write to a file handle
      if (r.bx != dos::kStdout && r.bx != dos::kStderr) break;
      // Standard output and error go to the screen byte by byte through
      // function 02h, and so through this hook and the console driver.
      const auto* bytes = static_cast<const std::uint8_t*>(r.data);
      for (std::uint16_t i = 0; i < r.cx; ++i) {
        pc::Regs c;
        c.set_ah(pc::dos_fn::kDisplayChar);
        c.set_dl(bytes[i]);
        pc::int86(pc::vec::kDos, c);
      }
      r.ax = r.cx;
      r.carry = false;
      return;
    }
    default:
      break;
  }
  if (previous) previous(r);
}

}  // namespace door
