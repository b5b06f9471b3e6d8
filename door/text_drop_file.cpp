// The text drop file reader: CALLINFO.BBS, DORINFO<n>.DEF, DOOR.SYS and
// GENERIC.SYS.  door_open has told the kind from the file's name; here the
// first 4095 bytes are cut into lines and each line is taken by the rule of its
// position in that kind.
//
// Each line end is taken where it stands (drop_lines.cpp), so a file whose
// editor mixed them keeps every field on its own line.
//
// Texts the door shows or stores (names, city, the BBS's name, speeds) keep
// no control characters (below 32, and 127): a name is shown to other callers
// and written to the bulletins, where an escape sequence would act on their
// screens.  Code page 437 letters above 127 stay.
//
// Drop files come from many BBSes and from sysops' editors, so nothing in one
// is trusted: every text is cut to its field, every number is held to the
// range of its field (a sysop without a limit gets 99999 minutes from some
// BBSes), a missing line reads as empty, and each rule takes its whole line,
// so a flag written "Yes" or a line with trailing blanks never shifts the
// lines after it.  A port line is taken with or without its colon in every
// kind (BBSes differ).
#include "door/text_drop_file.h"

#include <cstdint>
#include <cstring>

#include "door/door_state.h"
#include "door/drop_lines.h"

namespace door {

namespace {

constexpr int kShortDoorSysLines = 31;  // DOOR.SYS without the extended lines

// CALLINFO.BBS line 2: the connect speed by its code.
constexpr const char* kCallinfoSpeeds[] = {"2400", "300", "1200", "9600", "19200", "Local"};
constexpr int kCallinfoLocalCode = 5;

unsigned char upper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

unsigned char first_char(const DropLine& line) { return line.length > 0 ? line.text[0] : 0; }

template <std::size_t N>
void set_text(char (&field)[N], const char* text) {
  std::size_t count = std::strlen(text);
  if (count > N - 1) count = N - 1;
  std::memcpy(field, text, count);
  field[count] = '\0';
}

// Appends a line's text without its control characters, as far as the field
// holds.
template <std::size_t N>
void append_text(char (&field)[N], const unsigned char* text, std::size_t text_length) {
  std::size_t at = std::strlen(field);
  for (std::size_t i = 0; i < text_length && at < N - 1; ++i) {
    if (!drop_is_control(text[i])) field[at++] = static_cast<char>(text[i]);
  }
  field[at] = '\0';
}

std::uint8_t take_page_length(const DropLine& line) {
  int n = drop_take_number(line, 3);
  if (n < 0) return 0;  // 0 is paging off
  if (n > UINT8_MAX) return UINT8_MAX;
  return static_cast<std::uint8_t>(n);
}

// Y, y and 1 have bit 0 set; N, n and 0 have it clear.
int take_flag(const DropLine& line) { return first_char(line) & 1; }

// COMn or COMn:, the fourth character the port digit.  Blanks a sysop's
// editor left behind do not count.  False when the line names no port.
bool take_port(const DropLine& line, int* digit) {
  std::size_t length = line.length;
  while (length > 0 && drop_is_blank(line.text[length - 1])) --length;
  if (length == 5 && line.text[4] == ':') length = 4;
  if (length != 4) return false;
  if (upper(line.text[0]) != 'C' || upper(line.text[1]) != 'O' || upper(line.text[2]) != 'M') return false;
  if (!drop_is_digit(line.text[3])) return false;
  *digit = line.text[3] - '0';
  return true;
}

// The port line of DOOR.SYS, DORINFO and GENERIC.SYS: port 0 is a local
// logon.  Returns 1 when it was.
int read_port_line() {
  int digit = 0;
  if (!take_port(drop_next_line(), &digit)) return 0;
  state.reading.port_line_found = true;
  state.session.port = digit;
  if (digit != 0) return 0;
  set_text(state.session.connect_speed, "Local");
  return 1;
}

void read_door_sys() {
  DoorSession& s = state.session;
  if (read_port_line()) {
    drop_skip_lines(1);
  } else {
    drop_take_text(drop_next_line(), 5, s.connect_speed);
  }
  drop_skip_lines(1);                                 // 3: data bits
  drop_take_text(drop_next_line(), 2, s.node_text);   // 4
  drop_take_text(drop_next_line(), 5, s.dte_speed);   // 5
  s.local_display = take_flag(drop_next_line());      // 6
  s.printer_on = take_flag(drop_next_line());         // 7
  s.page_bell = take_flag(drop_next_line());          // 8
  s.caller_alarm = take_flag(drop_next_line());       // 9
  drop_take_text(drop_next_line(), 25, s.user_name);  // 10
  drop_first_name_from_user_name();
  drop_take_text(drop_next_line(), 24, s.city);            // 11
  drop_skip_lines(3);                                      // 12-14: phones, password
  drop_take_text(drop_next_line(), 5, s.security_text);    // 15
  drop_skip_lines(3);                                      // 16-18
  s.minutes_left = drop_take_number(drop_next_line(), 5);  // 19
  DropLine graphics = drop_next_line();                    // 20: GR colour, NG or 7E not
  s.graphics = (graphics.length >= 2 && (graphics.text[1] & 1) == 0) ? 1 : 0;
  s.ansi |= s.graphics;
  s.page_length = take_page_length(drop_next_line());         // 21
  drop_skip_lines(4);                                         // 22-25
  s.user_record_no = drop_take_number(drop_next_line(), 5);   // 26
  if (state.reading.line_ends == kShortDoorSysLines) return;  // no lines past 31
  drop_skip_lines(11);                                        // 27-37
  s.error_corrected = take_flag(drop_next_line());            // 38
  s.ansi_capable = take_flag(drop_next_line());               // 39
  s.ansi |= s.ansi_capable;
  drop_skip_lines(2);                                        // 40-41
  s.credit_minutes = drop_take_number(drop_next_line(), 5);  // 42
}

void read_callinfo() {
  DoorSession& s = state.session;
  drop_take_text(drop_next_line(), 25, s.user_name);  // 1
  drop_first_name_from_user_name();
  unsigned char code = first_char(drop_next_line());  // 2: speed code
  if (code >= '0' && code <= '0' + kCallinfoLocalCode) {
    set_text(s.connect_speed, kCallinfoSpeeds[code - '0']);
    if (code - '0' == kCallinfoLocalCode) {
      s.local_session = true;
      s.port = 0;
    }
  }
  drop_take_text(drop_next_line(), 24, s.city);            // 3
  drop_take_text(drop_next_line(), 5, s.security_text);    // 4
  s.minutes_left = drop_take_number(drop_next_line(), 5);  // 5
  // 6: COLOR or MONO, told apart by bit 1 of the first letter's distance from M.
  DropLine colour = drop_next_line();
  if (colour.length > 0) s.graphics = (static_cast<std::uint8_t>(colour.text[0] - 'M') >> 1) & 1;
  s.ansi |= s.graphics;
  drop_skip_lines(1);                                        // 7
  s.user_record_no = drop_take_number(drop_next_line(), 5);  // 8
  drop_skip_lines(14);                                       // 9-22
  s.page_length = take_page_length(drop_next_line());        // 23
  drop_skip_lines(5);                                        // 24-28
  if (first_char(drop_next_line()) == 'L') {                 // 29: LOCAL or REMOTE
    s.local_session = true;
    set_text(s.connect_speed, "Local");
  } else {
    s.local_session = false;
  }
  int digit = 0;
  if (take_port(drop_next_line(), &digit)) s.port = digit;  // 30
  drop_skip_lines(1);                                       // 31
  drop_take_text(drop_next_line(), 5, s.dte_speed);         // 32
  drop_skip_lines(1);                                       // 33
  s.error_corrected = take_flag(drop_next_line());          // 34
  drop_skip_lines(2);                                       // 35-36
  drop_take_text(drop_next_line(), 2, s.node_text);         // 37
}

void read_dorinfo() {
  DoorSession& s = state.session;
  drop_take_text(drop_next_line(), 63, s.bbs_name);  // 1
  drop_skip_lines(2);                                // 2-3: the sysop's names
  if (read_port_line()) {                            // 4
    drop_skip_lines(1);
  } else {
    drop_take_text(drop_next_line(), 5, s.connect_speed);  // 5: "2400 BAUD,N,8,1" gives "2400 "
  }
  drop_skip_lines(1);  // 6
  DropLine first = drop_next_line();
  DropLine last = drop_next_line();
  drop_take_text(first, 15, s.first_name);  // 7
  s.user_name[0] = '\0';                    // 7 and 8
  const unsigned char blank[] = {' '};
  append_text(s.user_name, first.text, first.length);
  append_text(s.user_name, blank, 1);
  append_text(s.user_name, last.text, last.length);
  drop_take_text(drop_next_line(), 24, s.city);  // 9
  // 10: 0 plain, 1 ANSI without colour, 2 colour (and -1 from some BBSes).
  s.graphics = (static_cast<std::uint16_t>(drop_take_number(drop_next_line(), 5)) >> 1) & 1;
  s.ansi |= s.graphics;
  drop_take_text(drop_next_line(), 5, s.security_text);    // 11
  s.minutes_left = drop_take_number(drop_next_line(), 5);  // 12
}

void read_generic() {
  drop_skip_lines(1);                                                  // 1
  read_port_line();                                                    // 2
  state.session.minutes_left = drop_take_number(drop_next_line(), 5);  // 3
}

// A session needs someone to serve: a kind that names the caller must name
// one (blanks, or control characters alone, are no name), and GENERIC.SYS,
// which names nobody, must at least name the line.
bool gives_a_caller() {
  if (state.session.kind == drop_generic) return state.reading.port_line_found;
  for (const char* p = state.session.user_name; *p; ++p) {
    if (*p != ' ') return true;
  }
  return false;
}

}  // namespace

void parse_text_drop_file(const unsigned char* data, std::size_t size) {
  drop_lines_start(data, size);
  state.reading.line_ends = drop_line_ends();
  state.reading.port_line_found = false;
  state.session.local_display = 1;
  state.session.pcboard_old_layout = false;
  switch (state.session.kind) {
    case drop_callinfo:
      read_callinfo();
      break;
    case drop_dorinfo:
      read_dorinfo();
      break;
    case drop_doorsys:
      read_door_sys();
      break;
    case drop_generic:
      read_generic();
      break;
    default:
      break;  // not a kind of this reader's
  }
  drop_lines_end();
}

DoorOpenResult read_text_drop_file(const char* path) {
  unsigned char data[kDropFileMaxBytes];
  std::size_t size = 0;
  if (DoorOpenResult rc = drop_file_read(path, data, &size)) return rc;
  parse_text_drop_file(data, size);
  // Empty, cut short, NULs, one endless line: nobody to serve.
  if (!gives_a_caller()) return door_cannot_read;
  drop_file_started();
  return door_ok;
}

}  // namespace door
