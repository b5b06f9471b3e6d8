// The DOOR32.SYS reader.  Lines end in LF, with or without a CR before it
// (BBSes on Linux write LF, on Windows CR LF); a last line without its end
// ends with the data and a missing line reads as empty.
//
// The game knows a caller by the alias (line 7), the name every other caller
// of the BBS knows them by, and falls back to the real name when there is no
// alias: the scores and bulletins never show a real name a caller has kept
// to themselves.  Line 4 names the BBS's software, not the BBS, so the name
// the game was configured with stands.  Any emulation but plain ASCII (ANSI,
// Avatar, RIP, MaxGfx: all of them speak ANSI) gives colour and ANSI.
#include "door/door32_sys.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "door/door_session.h"
#include "door/timer.h"
#include "pc/pc.h"

Door32Line door32_line;

namespace {

constexpr std::size_t kMaxDropBytes = 4095;  // what the door ever looks at
constexpr std::size_t kFirstNameMax = 14;
constexpr int kEmulationAscii = 0;
constexpr int kEmulationLast = 4;  // MaxGfx
constexpr int kStandardError = 2;  // DOS handle

struct Line {
  const unsigned char* text;
  std::size_t length;
};

const unsigned char* data_at = nullptr;
std::size_t data_size = 0;
std::size_t data_pos = 0;

Line next_line() {
  if (data_pos >= data_size) return {nullptr, 0};
  Line line{data_at + data_pos, 0};
  std::size_t end = data_pos;
  while (end < data_size && data_at[end] != '\n') ++end;
  line.length = end - data_pos;
  data_pos = end < data_size ? end + 1 : end;
  if (line.length > 0 && line.text[line.length - 1] == '\r') --line.length;
  return line;
}

bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// The line without the blanks around it.
Line trimmed(Line line) {
  while (line.length > 0 && is_blank(line.text[0])) {
    ++line.text;
    --line.length;
  }
  while (line.length > 0 && is_blank(line.text[line.length - 1])) --line.length;
  return line;
}

template <std::size_t N>
void take_text(const Line& line, std::size_t n, char (&field)[N]) {
  std::size_t count = line.length < n ? line.length : n;
  if (count > N - 1) count = N - 1;
  if (count > 0) std::memcpy(field, line.text, count);
  field[count] = '\0';
}

// A decimal number at the start of the line (blanks and a sign allowed), held
// to the 16-bit range; 0 when there is none.
int take_number(const Line& line) {
  std::size_t i = 0;
  while (i < line.length && is_blank(line.text[i])) ++i;
  bool negative = false;
  if (i < line.length && (line.text[i] == '+' || line.text[i] == '-')) negative = line.text[i++] == '-';
  long value = 0;
  for (; i < line.length && is_digit(line.text[i]); ++i) {
    if (value <= INT16_MAX + 1L) value = value * 10 + (line.text[i] - '0');
  }
  if (negative) value = -value;
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<int>(value);
}

// The comm handle: a whole line of digits, or -1.
long take_handle(Line line) {
  line = trimmed(line);
  if (line.length == 0 || line.length > 9) return -1;
  long value = 0;
  for (std::size_t i = 0; i < line.length; ++i) {
    if (!is_digit(line.text[i])) return -1;
    value = value * 10 + (line.text[i] - '0');
  }
  return value;
}

void first_name_from_user_name() {
  std::size_t count = 0;
  while (count < kFirstNameMax && door_session.user_name[count] != '\0' && door_session.user_name[count] != ' ')
    ++count;
  std::memcpy(door_session.first_name, door_session.user_name, count);
  door_session.first_name[count] = '\0';
}

void say(const char* text) {
  pc::dos_write(kStandardError, text, static_cast<unsigned>(std::strlen(text)), nullptr);
}

// A serial or telnet session: its descriptor becomes COM1's line.
int wire_line(const char* path) {
  int kind = door32_line.comm_type == door32::kTelnet ? pc::handed_line::kSocket : pc::handed_line::kTty;
  int fd = static_cast<int>(door32_line.handle);
  int rc = pc::com_wire_descriptor(door32::kComPort, kind, fd);
  if (rc == 0) return door_ok;
  if (rc == 2) {
    // The host has not been asked: say why here.
    char text[192];
    if (door32_line.handle < 0) {
      std::snprintf(text, sizeof text, "%s: line 2 holds no comm handle (a descriptor number)\n", path);
    } else {
      std::snprintf(text, sizeof text, "%s: no line can be made of comm handle %ld\n", path, door32_line.handle);
    }
    say(text);
  }
  return door_cannot_open;
}

}  // namespace

int parse_door32_sys(const unsigned char* data, std::size_t size) {
  DoorSession& s = door_session;
  door32_line = Door32Line{};
  data_at = data;
  data_size = size > kMaxDropBytes ? kMaxDropBytes : size;
  data_pos = 0;
  s.local_display = 1;
  s.kind_pcboard = 0;
  s.pcboard_old_layout = 0;

  door32_line.comm_type = take_number(next_line());  // 1
  door32_line.handle = take_handle(next_line());     // 2
  Line baud = trimmed(next_line());                  // 3
  take_text(baud, 5, s.dte_speed);
  next_line();                                       // 4: the BBS's software
  s.user_record_no = take_number(next_line());       // 5, counted from 1
  Line real_name = trimmed(next_line());             // 6
  Line alias = trimmed(next_line());                 // 7
  take_text(alias.length > 0 ? alias : real_name, 25, s.user_name);
  first_name_from_user_name();
  take_text(trimmed(next_line()), 5, s.security_text);  // 8
  s.minutes_left = take_number(next_line());            // 9
  int emulation = take_number(next_line());             // 10
  if (emulation > kEmulationAscii && emulation <= kEmulationLast) {
    s.graphics = 1;
    s.ansi_capable = 1;
    s.ansi = 1;
  }
  take_text(trimmed(next_line()), 3, s.node_text);  // 11

  int rc = door_ok;
  switch (door32_line.comm_type) {
    case door32::kLocal:
      std::strcpy(s.connect_speed, "Local");
      s.port = 0;
      break;
    case door32::kSerial:
    case door32::kTelnet:
      take_text(baud, 5, s.connect_speed);
      s.port = door32::kComPort;
      break;
    default:
      rc = door_cannot_read;  // a connection the door cannot serve
      break;
  }
  data_at = nullptr;
  data_size = 0;
  data_pos = 0;
  return rc;
}

int read_door32_sys(const char* path) {
  int handle = -1;
  if (pc::dos_open(path, pc::open_mode::kRead | pc::open_mode::kDenyNone, &handle) != 0) return door_cannot_open;
  unsigned char data[kMaxDropBytes];
  std::size_t size = 0;
  while (size < kMaxDropBytes) {
    unsigned got = 0;
    if (pc::dos_read(handle, data + size, static_cast<unsigned>(kMaxDropBytes - size), &got) != 0) {
      pc::dos_close(handle);
      return door_cannot_read;
    }
    if (got == 0) break;
    size += got;
  }
  pc::dos_close(handle);

  if (int rc = parse_door32_sys(data, size)) return rc;
  door_time_string(door_session.start_time);
  std::memcpy(door_session.logon_time, door_session.start_time, 5);
  door_session.logon_time[5] = '\0';
  door_session.text_drop_file = 1;

  if (door32_line.comm_type == door32::kLocal) return door_ok;
  return wire_line(path);
}
