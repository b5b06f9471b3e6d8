// The DOOR32.SYS reader.  Lines end as in every drop file (drop_lines.cpp):
// BBSes on Linux write LF, on Windows CR LF, and a sysop's editor may leave CR
// or CR CR LF; a last line without its end ends with the data and a missing
// line reads as empty.
//
// The game knows a caller by the alias (line 7), the name every other caller
// of the BBS knows them by, and falls back to the real name when there is no
// alias: the scores and bulletins never show a real name a caller has kept
// to themselves.  Line 4 names the BBS's software, not the BBS, so the name
// the game was configured with stands.  Any emulation but plain ASCII (ANSI,
// Avatar, RIP, MaxGfx: all of them speak ANSI) gives colour and ANSI.
#include "door/door32_sys.h"

#include <cstdio>
#include <cstring>

#include "door/door_state.h"
#include "door/drop_lines.h"
#include "pc/pc.h"

namespace door {

namespace {

constexpr int kEmulationAscii = 0;
constexpr int kEmulationLast = 4;  // MaxGfx

// A text is taken as it stands, control characters and all, as this reader
// always has: the text readers' cleaning would be a change of its own.
template <std::size_t N>
void take_text(const DropLine& line, std::size_t n, char (&field)[N]) {
  drop_take_text(line, n, field, kKeepControls);
}

// The whole line: DOOR32.SYS gives its numbers no field widths.
int take_number(const DropLine& line) { return drop_take_number(line, line.length); }

// The comm handle: a whole line of digits, or -1.
long take_handle(DropLine line) {
  line = drop_trimmed(line);
  if (line.length == 0 || line.length > 9) return -1;
  long value = 0;
  for (std::size_t i = 0; i < line.length; ++i) {
    if (!drop_is_digit(line.text[i])) return -1;
    value = value * 10 + (line.text[i] - '0');
  }
  return value;
}

// The comm type: one of the digits 0, 1 and 2, blanks around it allowed;
// anything else (a letter, nothing, "-0", "2x", "2.0") is -1, a connection
// the door cannot serve.
int take_comm_type(DropLine line) {
  line = drop_trimmed(line);
  if (line.length != 1 || line.text[0] < '0' || line.text[0] > '2') return -1;
  return line.text[0] - '0';
}

// A serial or telnet session: its descriptor becomes COM1's line.  A BBS
// that starts the door on a line of the sysop's own setting may write no
// usable handle (-1, or nothing): that line serves.
DoorOpenResult wire_line() {
  char why[192] = "";
  if (state.door32_line.handle < 0 && !pc::com_line_missing(door32::kComPort, why, sizeof why)) return door_ok;
  int kind = state.door32_line.comm_type == door32::kTelnet ? pc::handed_line::kSocket : pc::handed_line::kTty;
  int fd = static_cast<int>(state.door32_line.handle);
  char host_why[192] = "";
  int rc = pc::com_wire_descriptor(door32::kComPort, kind, fd, host_why, sizeof host_why);
  if (rc == 0) return door_ok;
  char* out = state.door32_line.refusal;
  const unsigned size = sizeof state.door32_line.refusal;
  if (state.door32_line.handle < 0) {
    std::snprintf(out, size, "line 2 holds no comm handle (a descriptor number), and %s",
                  why[0] ? why : "COM1 has no line");
  } else if (host_why[0]) {
    std::snprintf(out, size, "no line can be made of comm handle %ld: %s", state.door32_line.handle, host_why);
  } else {
    std::snprintf(out, size, "no line can be made of comm handle %ld", state.door32_line.handle);
  }
  return door_cannot_open;
}

}  // namespace

DoorOpenResult parse_door32_sys(const unsigned char* data, std::size_t size) {
  DoorSession& s = state.session;
  state.door32_line = Door32Line{};
  drop_lines_start(data, size);
  s.local_display = 1;
  s.kind = drop_door32;
  s.pcboard_old_layout = false;

  state.door32_line.comm_type = take_comm_type(drop_next_line());  // 1
  state.door32_line.handle = take_handle(drop_next_line());        // 2
  DropLine baud = drop_trimmed(drop_next_line());                  // 3
  take_text(baud, 5, s.dte_speed);
  drop_next_line();                                     // 4: the BBS's software
  s.user_record_no = take_number(drop_next_line());     // 5, counted from 1
  DropLine real_name = drop_trimmed(drop_next_line());  // 6
  DropLine alias = drop_trimmed(drop_next_line());      // 7
  take_text(alias.length > 0 ? alias : real_name, 25, s.user_name);
  drop_first_name_from_user_name();
  take_text(drop_trimmed(drop_next_line()), 5, s.security_text);  // 8
  s.minutes_left = take_number(drop_next_line());                 // 9
  int emulation = take_number(drop_next_line());                  // 10
  if (emulation > kEmulationAscii && emulation <= kEmulationLast) {
    s.graphics = true;
    s.ansi_capable = true;
    s.ansi = true;
  }
  take_text(drop_trimmed(drop_next_line()), 3, s.node_text);  // 11

  DoorOpenResult rc = door_ok;
  switch (state.door32_line.comm_type) {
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
  drop_lines_end();
  return rc;
}

DoorOpenResult read_door32_sys(const char* path) {
  unsigned char data[kDropFileMaxBytes];
  std::size_t size = 0;
  if (DoorOpenResult rc = drop_file_read(path, data, &size)) return rc;
  if (DoorOpenResult rc = parse_door32_sys(data, size)) return rc;
  drop_file_started();

  if (state.door32_line.comm_type == door32::kLocal) return door_ok;
  return wire_line();
}

}  // namespace door
