// The sysop's status rows.  Everything is drawn with the door's BIOS writes
// (video_*) in a window opened to the whole screen for the moment, and the
// game's cursor and attribute are put back afterwards, so a redraw can come
// between any two outputs of the game.  None of it goes to the caller.
//
// Row 24 of the main page: the node number, the connect speed, the caller
// and where they call from, the time and the time the caller logged on.
// Row 25: the date, the security level of the text drop files, the toggles
// a PCBOARD.SYS or GENERIC.SYS session has, the help hint and the program's
// name; and for PCBOARD.SYS the BBS's sysop-next flag at column 74.
#include "door/status.h"

#include <cstring>

#include "door/door_state.h"
#include "door/drop_files.h"
#include "door/local_video.h"
#include "door/pcboard_sys.h"
#include "door/serial.h"
#include "door/timer.h"
#include "pc/pc.h"

namespace door {

namespace {

// The video BIOS's page the rows are on.
namespace bios {
constexpr std::uint8_t kPage = 0;
}  // namespace bios

constexpr int kTopRow = 24;  // 1-based, as video_gotoxy counts
constexpr int kBottomRow = 25;
constexpr int kRowWidth = 80;
constexpr int kMainTimeColumn = 67;  // row 24 is padded to this less the node number's length
constexpr int kHelpHintColumn = 45;  // "ALT-H=Help" after this many characters of row 25
constexpr int kRow25Width = 79;      // the last cell is left alone: writing it could scroll
constexpr int kNextFlagColumn = 74;  // the sysop-next flag, row 24
constexpr int kCommSecondColumn = 20;
constexpr int kCommLinesColumn = 50;
constexpr int kCommAlertColumn = 67;
constexpr int kSysopRecord = 1;  // the BBS's users file keeps the sysop first

// The row buffer being built, 80 characters at most.
void append(char* row, const char* text) {
  std::size_t have = std::strlen(row);
  while (*text && have < static_cast<std::size_t>(kRowWidth)) row[have++] = *text++;
  row[have] = '\0';
}

void pad_to(char* row, int width) {
  std::size_t have = std::strlen(row);
  while (static_cast<int>(have) < width && have < static_cast<std::size_t>(kRowWidth)) row[have++] = ' ';
  row[have] = '\0';
}

int node_attr() {
  const DoorSession& s = state.session;
  bool row_colours = drop_file_traits().node_in_row_colours || (s.kind == drop_pcboard && s.pcboard_old_layout);
  return row_colours ? status_attr::kRow : status_attr::kNode;
}

void put_at(int row, int column, const char* text) {
  video_gotoxy(row, column);
  video_puts(text);
}

std::uint8_t read_cell_char(int row, int column) {
  video_gotoxy(row, column);
  pc::Regs r;
  r.set_ah(pc::video_fn::kReadCell);
  r.set_bh(bios::kPage);
  pc::int86(pc::vec::kVideo, r);
  return r.al();
}

// The flag's cell: a letter blinks, a blank is part of the row.
void put_next_flag(std::uint8_t flag) {
  video_gotoxy(kTopRow, kNextFlagColumn);
  video_set_attr(flag == 'N' || flag == 'X' ? status_attr::kAlert : status_attr::kRow);
  video_put_char(flag);
  video_set_attr(status_attr::kRow);
}

void draw_main_page() {
  DoorSession& s = state.session;
  const DropFileKind& kind = drop_file_traits();
  char* row = state.status.row24;
  row[0] = '\0';
  if (kind.shows_speed) {
    append(row, "(");
    append(row, s.connect_speed);
    append(row, s.error_corrected && !s.local_session ? "E) " : ") ");
  }
  append(row, s.user_record_no == kSysopRecord ? "SYSOP" : s.user_name);
  if (s.city[0]) {
    append(row, " - ");
    append(row, s.city);
  }
  pad_to(row, kMainTimeColumn - static_cast<int>(std::strlen(s.node_text)));
  char hhmm[6] = {};
  std::memcpy(hhmm, s.now_time, 5);
  append(row, hhmm);
  append(row, " ");
  append(row, s.logon_time);
  append(row, " ");
  video_puts(row);

  row = state.status.row25;
  row[0] = '\0';
  append(row, s.start_date);
  if (kind.shows_security) {
    append(row, "  Sec=");
    append(row, s.security_text);
  }
  append(row, "          ");
  if (kind.shows_toggles) {
    if (s.caller_alarm) append(row, "(A)");
    if (s.page_bell) append(row, "(B)");
    if (s.printer_on) append(row, "(P)");
  }
  pad_to(row, kHelpHintColumn);
  append(row, "ALT-H=Help");
  const char* name = s.program_name ? s.program_name : "";
  pad_to(row, kRow25Width - static_cast<int>(std::strlen(name)));
  append(row, name);
  row[kRow25Width] = '\0';
  // Row 24 filled the top row to its end, so the cursor is at the start of
  // row 25 already; set it all the same, whatever the texts were.
  put_at(kBottomRow, 1, row);

  if (kind.next_flag && s.local_display == 1) put_next_flag(pcboard_sysop_next());
}

void draw_help_page() {
  video_puts(" Alt ->  N=Next X=DOS H=Com port status");
  put_at(kBottomRow, 3, " F3=Print F4=Page F5=Shell F7=CallAlarm F8=Exit Door F9=Screen F10=Chat");
}

// " CTS:   DCD:  " with its two digits in the 7th and 14th characters.
void put_lines(int row, const char* name1, int on1, const char* name2, int on2) {
  char text[15];
  std::memcpy(text, " ", 1);
  std::memcpy(text + 1, name1, 3);
  std::memcpy(text + 4, ":   ", 4);
  std::memcpy(text + 8, name2, 3);
  std::memcpy(text + 11, ":  ", 3);
  text[6] = on1 ? '1' : '0';
  text[13] = on2 ? '1' : '0';
  text[14] = '\0';
  put_at(row, kCommLinesColumn, text);
}

void draw_comm_page() {
  const DoorSession& s = state.session;
  const SerialPort& sp = state.serial;
  comm_line_status();  // refreshes cts_low, dsr_on and dcd_on

  video_puts(" DTE Baud: ");
  video_puts(s.dte_speed);
  put_at(kTopRow, kCommSecondColumn, " ErrCorr: ");
  video_puts(s.error_corrected ? "Yes" : "No");

  put_at(kBottomRow, 3, " Carrier : ");
  video_puts(s.connect_speed);
  put_at(kBottomRow, kCommSecondColumn, " Uart   : ");
  if (s.connect_speed[0] == 'L') {
    video_puts("N/A");
  } else if (sp.fifo_burst == kFifoBurst) {
    video_puts("16550A FIFO enabled");
  } else {
    video_puts("8250/16450");
  }

  put_lines(kTopRow, "CTS", !sp.cts_low, "DCD", sp.dcd_on);
  put_lines(kBottomRow, "DSR", sp.dsr_on, "DTR", sp.dtr_on);

  if (sp.tx_paused) {
    video_gotoxy(kBottomRow, kCommAlertColumn);
    video_set_attr(status_attr::kAlert);
    video_puts("FLOW");
    video_set_attr(status_attr::kRow);
  }
  if (sp.tx_overflows != 0) {
    video_gotoxy(kTopRow, kCommAlertColumn);
    video_set_attr(status_attr::kAlert);
    video_puts("TQUEUE FULL");
    video_set_attr(status_attr::kRow);
  }
}

// Only the BBS's own drop file carries the flag, and only a screen that is
// on shows it.
void draw_next_flag(char letter) {
  state.session.status_page = status::kMain;
  if (!drop_file_traits().next_flag || state.session.local_display != 1) return;
  std::uint8_t shown = read_cell_char(kTopRow, kNextFlagColumn);
  std::uint8_t flag = shown == static_cast<std::uint8_t>(letter) ? ' ' : static_cast<std::uint8_t>(letter);
  pcboard_set_sysop_next(flag);
  put_next_flag(flag);
}

// Both rows blank; the last cell through the BIOS write that leaves the
// cursor where it is, so that the screen does not scroll.
void draw_blank_rows() {
  char blanks[kRowWidth + 1];
  std::memset(blanks, ' ', kRowWidth);
  blanks[kRowWidth] = '\0';
  put_at(kTopRow, 1, blanks);
  blanks[kRow25Width] = '\0';
  put_at(kBottomRow, 1, blanks);
  pc::Regs r;
  r.set_ah(pc::video_fn::kWriteCell);
  r.set_al(' ');
  r.set_bh(bios::kPage);
  r.set_bl(status_attr::kRow);
  r.cx = 1;
  pc::int86(pc::vec::kVideo, r);
}

}  // namespace

void status_draw() {
  DoorSession& s = state.session;
  int graphics = s.graphics;
  s.graphics = true;
  int row = video_cursor_row();
  int column = video_cursor_col();
  int attr = video_get_attr();

  s.status_busy = true;
  video_open_full();
  if (s.status_page != status::kBlank) {
    video_gotoxy(kTopRow, 1);
    video_set_attr(node_attr());
    video_puts(s.node_text);
    if (s.node_text[0]) video_puts(" ");
  }
  video_set_attr(status_attr::kRow);

  switch (s.status_page) {
    case status::kMain:
      door_time_string(s.now_time);
      draw_main_page();
      break;
    case status::kHelp:
      draw_help_page();
      break;
    case status::kComm:
      draw_comm_page();
      break;
    case status::kNextFlag:
      draw_next_flag(state.status.next_letter);
      break;
    case status::kBlank:
      draw_blank_rows();
      break;
    default:
      s.status_page = status::kMain;
      door_time_string(s.now_time);
      draw_main_page();
      break;
  }

  video_close_window();
  video_gotoxy(row, column);
  video_set_attr(attr);
  s.graphics = graphics;
}

void status_refresh() {
  DoorSession& s = state.session;
  if (!s.status_busy && s.local_display == 1) {
    s.status_page = status::kMain;
    status_draw();
    s.status_busy = false;
  }
  state.timer.status_refresh_due = false;
}

void status_clear() {
  DoorSession& s = state.session;
  if (s.local_display != 1 || s.status_busy) return;
  int page = s.status_page;
  s.status_page = status::kBlank;
  status_draw();
  s.status_page = page;
  s.status_busy = false;
  state.status.row24[0] = '\0';
  state.status.row25[0] = '\0';
  state.timer.status_refresh_due = false;
}

void status_next_page() {
  DoorSession& s = state.session;
  if (s.status_busy || s.local_display != 1) return;
  status_clear();
  ++s.status_page;
  status_draw();
  s.status_busy = false;
}

void status_toggle_next_flag(char letter) {
  DoorSession& s = state.session;
  if (s.status_busy) return;
  state.status.next_letter = letter;
  s.status_page = status::kNextFlag;
  status_draw();
  s.status_busy = false;
}

}  // namespace door
