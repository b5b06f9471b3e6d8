// The text drop file reader: CALLINFO.BBS, DORINFO<n>.DEF, DOOR.SYS and
// GENERIC.SYS.  door_open has told the kind from the file's name; here the
// first 4095 bytes are cut into lines and each line is taken by the rule of its
// position in that kind.
//
// Each line end is taken where it stands: CR LF, LF, CR, and the CR CR LF
// that a text-mode write of a CR LF file leaves each end one line, so a file
// whose editor mixed them keeps every field on its own line.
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

#include "door/door_session.h"
#include "door/timer.h"
#include "pc/pc.h"

int drop_lines = 0;

namespace {

constexpr std::size_t kMaxDropBytes = 4095;  // what the door ever looks at
constexpr std::size_t kFirstNameMax = 14;    // first name taken from a full name

constexpr int kShortDoorSysLines = 31;  // DOOR.SYS without the extended lines

constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;

// CALLINFO.BBS line 2: the connect speed by its code.
constexpr const char* kCallinfoSpeeds[] = {"2400", "300", "1200", "9600", "19200", "Local"};
constexpr int kCallinfoLocalCode = 5;

struct DropLine {
  const unsigned char* text;
  std::size_t length;
};

const unsigned char kNoText[1] = {0};

// The file being read, and where the next line starts.
const unsigned char* drop_data = kNoText;
std::size_t drop_size = 0;
std::size_t drop_pos = 0;

bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
unsigned char upper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

bool is_control(unsigned char c) { return c < ' ' || c == 127; }

// True when a line end starts at i; its length goes to *end_length.
bool line_end_at(std::size_t i, std::size_t* end_length) {
  if (drop_data[i] == kLf) {
    *end_length = 1;
    return true;
  }
  if (drop_data[i] != kCr) return false;
  std::size_t n = 1;
  if (i + 2 < drop_size && drop_data[i + 1] == kCr && drop_data[i + 2] == kLf) {
    n = 3;
  } else if (i + 1 < drop_size && drop_data[i + 1] == kLf) {
    n = 2;
  }
  *end_length = n;
  return true;
}

void start_lines(const unsigned char* data, std::size_t size) {
  drop_data = size > 0 ? data : kNoText;
  drop_size = size;
  drop_pos = 0;
  drop_lines = 0;
  std::size_t end_length = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (line_end_at(i, &end_length)) {
      ++drop_lines;
      i += end_length - 1;
    }
  }
}

// The next line without its line end; past the data, an empty line.
DropLine next_line() {
  if (drop_pos >= drop_size) return {kNoText, 0};
  DropLine line{drop_data + drop_pos, drop_size - drop_pos};
  std::size_t end_length = 0;
  for (std::size_t i = drop_pos; i < drop_size; ++i) {
    if (line_end_at(i, &end_length)) {
      line.length = i - drop_pos;
      drop_pos = i + end_length;
      return line;
    }
  }
  drop_pos = drop_size;
  return line;
}

void skip_lines(int count) {
  for (int i = 0; i < count; ++i) next_line();
}

unsigned char first_char(const DropLine& line) { return line.length > 0 ? line.text[0] : 0; }

// text(n): the first n characters without their control characters, cut to
// what the field holds.
template <std::size_t N>
void take_text(const DropLine& line, std::size_t n, char (&field)[N]) {
  std::size_t end = line.length < n ? line.length : n;
  std::size_t at = 0;
  for (std::size_t i = 0; i < end && at < N - 1; ++i) {
    if (!is_control(line.text[i])) field[at++] = static_cast<char>(line.text[i]);
  }
  field[at] = '\0';
}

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
    if (!is_control(text[i])) field[at++] = static_cast<char>(text[i]);
  }
  field[at] = '\0';
}

// number(n): the decimal number that begins the first n characters, held to
// the 16-bit range rather than wrapped.
int take_number(const DropLine& line, std::size_t n) {
  std::size_t end = line.length < n ? line.length : n;
  std::size_t i = 0;
  while (i < end && is_blank(line.text[i])) ++i;
  bool negative = false;
  if (i < end && (line.text[i] == '+' || line.text[i] == '-')) {
    negative = line.text[i] == '-';
    ++i;
  }
  long value = 0;
  for (; i < end && is_digit(line.text[i]); ++i) {
    if (value <= INT16_MAX + 1L) value = value * 10 + (line.text[i] - '0');
  }
  if (negative) value = -value;
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<int>(value);
}

std::uint8_t take_page_length(const DropLine& line) {
  int n = take_number(line, 3);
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
  while (length > 0 && is_blank(line.text[length - 1])) --length;
  if (length == 5 && line.text[4] == ':') length = 4;
  if (length != 4) return false;
  if (upper(line.text[0]) != 'C' || upper(line.text[1]) != 'O' || upper(line.text[2]) != 'M') return false;
  if (!is_digit(line.text[3])) return false;
  *digit = line.text[3] - '0';
  return true;
}

void first_name_from_user_name() {
  std::size_t count = 0;
  while (count < kFirstNameMax && door_session.user_name[count] != '\0' && door_session.user_name[count] != ' ')
    ++count;
  std::memcpy(door_session.first_name, door_session.user_name, count);
  door_session.first_name[count] = '\0';
}

// Whether the file named the caller's line (all GENERIC.SYS gives of him).
bool port_line_found = false;

// The port line of DOOR.SYS, DORINFO and GENERIC.SYS: port 0 is a local
// logon.  Returns 1 when it was.
int read_port_line() {
  int digit = 0;
  if (!take_port(next_line(), &digit)) return 0;
  port_line_found = true;
  door_session.port = digit;
  if (digit != 0) return 0;
  set_text(door_session.connect_speed, "Local");
  return 1;
}

void read_door_sys() {
  DoorSession& s = door_session;
  if (read_port_line()) {
    skip_lines(1);
  } else {
    take_text(next_line(), 5, s.connect_speed);
  }
  skip_lines(1);                                 // 3: data bits
  take_text(next_line(), 2, s.node_text);        // 4
  take_text(next_line(), 5, s.dte_speed);        // 5
  s.local_display = take_flag(next_line());      // 6
  s.printer_on = take_flag(next_line());         // 7
  s.page_bell = take_flag(next_line());          // 8
  s.caller_alarm = take_flag(next_line());       // 9
  take_text(next_line(), 25, s.user_name);       // 10
  first_name_from_user_name();
  take_text(next_line(), 24, s.city);            // 11
  skip_lines(3);                                 // 12-14: phones, password
  take_text(next_line(), 5, s.security_text);    // 15
  skip_lines(3);                                 // 16-18
  s.minutes_left = take_number(next_line(), 5);  // 19
  DropLine graphics = next_line();               // 20: GR colour, NG or 7E not
  s.graphics = (graphics.length >= 2 && (graphics.text[1] & 1) == 0) ? 1 : 0;
  s.ansi |= s.graphics;
  s.page_length = take_page_length(next_line());    // 21
  skip_lines(4);                                    // 22-25
  s.user_record_no = take_number(next_line(), 5);   // 26
  if (drop_lines == kShortDoorSysLines) return;     // no lines past 31
  skip_lines(11);                                   // 27-37
  s.error_corrected = take_flag(next_line());       // 38
  s.ansi_capable = take_flag(next_line());          // 39
  s.ansi |= s.ansi_capable;
  skip_lines(2);                                    // 40-41
  s.credit_minutes = take_number(next_line(), 5);   // 42
}

void read_callinfo() {
  DoorSession& s = door_session;
  take_text(next_line(), 25, s.user_name);  // 1
  first_name_from_user_name();
  unsigned char code = first_char(next_line());  // 2: speed code
  if (code >= '0' && code <= '0' + kCallinfoLocalCode) {
    set_text(s.connect_speed, kCallinfoSpeeds[code - '0']);
    if (code - '0' == kCallinfoLocalCode) {
      s.local_session = 1;
      s.port = 0;
    }
  }
  take_text(next_line(), 24, s.city);            // 3
  take_text(next_line(), 5, s.security_text);    // 4
  s.minutes_left = take_number(next_line(), 5);  // 5
  // 6: COLOR or MONO, told apart by bit 1 of the first letter's distance from M.
  DropLine colour = next_line();
  if (colour.length > 0) s.graphics = (static_cast<std::uint8_t>(colour.text[0] - 'M') >> 1) & 1;
  s.ansi |= s.graphics;
  skip_lines(1);                                   // 7
  s.user_record_no = take_number(next_line(), 5);  // 8
  skip_lines(14);                                  // 9-22
  s.page_length = take_page_length(next_line());   // 23
  skip_lines(5);                                   // 24-28
  if (first_char(next_line()) == 'L') {            // 29: LOCAL or REMOTE
    s.local_session = 1;
    set_text(s.connect_speed, "Local");
  } else {
    s.local_session = 0;
  }
  int digit = 0;
  if (take_port(next_line(), &digit)) s.port = digit;  // 30
  skip_lines(1);                                       // 31
  take_text(next_line(), 5, s.dte_speed);              // 32
  skip_lines(1);                                       // 33
  s.error_corrected = take_flag(next_line());          // 34
  skip_lines(2);                                       // 35-36
  take_text(next_line(), 2, s.node_text);              // 37
}

void read_dorinfo() {
  DoorSession& s = door_session;
  take_text(next_line(), 63, s.bbs_name);  // 1
  skip_lines(2);                           // 2-3: the sysop's names
  if (read_port_line()) {                  // 4
    skip_lines(1);
  } else {
    take_text(next_line(), 5, s.connect_speed);  // 5: "2400 BAUD,N,8,1" gives "2400 "
  }
  skip_lines(1);  // 6
  DropLine first = next_line();
  DropLine last = next_line();
  take_text(first, 15, s.first_name);  // 7
  s.user_name[0] = '\0';               // 7 and 8
  const unsigned char blank[] = {' '};
  append_text(s.user_name, first.text, first.length);
  append_text(s.user_name, blank, 1);
  append_text(s.user_name, last.text, last.length);
  take_text(next_line(), 24, s.city);  // 9
  // 10: 0 plain, 1 ANSI without colour, 2 colour (and -1 from some BBSes).
  s.graphics = (static_cast<std::uint16_t>(take_number(next_line(), 5)) >> 1) & 1;
  s.ansi |= s.graphics;
  take_text(next_line(), 5, s.security_text);    // 11
  s.minutes_left = take_number(next_line(), 5);  // 12
}

void read_generic() {
  skip_lines(1);                                            // 1
  read_port_line();                                         // 2
  door_session.minutes_left = take_number(next_line(), 5);  // 3
}

// A session needs someone to serve: a kind that names the caller must name
// one (blanks, or control characters alone, are no name), and GENERIC.SYS,
// which names nobody, must at least name the line.
bool gives_a_caller() {
  if (door_session.kind_generic) return port_line_found;
  for (const char* p = door_session.user_name; *p; ++p) {
    if (*p != ' ') return true;
  }
  return false;
}

}  // namespace

void parse_text_drop_file(const unsigned char* data, std::size_t size) {
  if (size > kMaxDropBytes) size = kMaxDropBytes;
  start_lines(data, size);
  port_line_found = false;
  door_session.local_display = 1;
  door_session.kind_pcboard = 0;
  door_session.pcboard_old_layout = 0;
  if (door_session.kind_callinfo) {
    read_callinfo();
  } else if (door_session.kind_dorinfo) {
    read_dorinfo();
  } else if (door_session.kind_doorsys) {
    read_door_sys();
  } else if (door_session.kind_generic) {
    read_generic();
  }
  // Nothing points into the caller's bytes once they are read.
  drop_data = kNoText;
  drop_size = 0;
  drop_pos = 0;
}

int read_text_drop_file(const char* path) {
  int handle = -1;
  if (pc::dos_open(path, pc::open_mode::kRead | pc::open_mode::kDenyNone, &handle) != 0) return 1;
  unsigned char data[kMaxDropBytes];
  std::size_t size = 0;
  // A read may stop short of what was asked; only the end of the file ends it.
  while (size < kMaxDropBytes) {
    unsigned got = 0;
    if (pc::dos_read(handle, data + size, static_cast<unsigned>(kMaxDropBytes - size), &got) != 0) {
      pc::dos_close(handle);
      return 2;
    }
    if (got == 0) break;
    size += got;
  }
  pc::dos_close(handle);

  parse_text_drop_file(data, size);
  // Empty, cut short, NULs, one endless line: nobody to serve.
  if (!gives_a_caller()) return 2;
  // The logon time of a text drop file session is the time the door started.
  door_time_string(door_session.start_time);
  std::memcpy(door_session.logon_time, door_session.start_time, 5);
  door_session.logon_time[5] = '\0';
  door_session.text_drop_file = 1;
  return 0;
}
