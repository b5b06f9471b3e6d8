// Output to both screens at once.  The caller's side goes to the serial
// layer; the sysop's side writes plain text through the BIOS with the door's
// current attribute and hands every ANSI sequence to DOS's character output,
// where the console's ANSI driver draws it (through INT 10h, so the window
// hooks keep it above the status rows).  The door has no ANSI interpreter of
// its own.
#include "door/terminal_output.h"

#include <cstdarg>
#include <cstdio>

#include "door/door_state.h"
#include "door/local_video.h"
#include "door/serial.h"

namespace door {

const char* const door_colour_table[kDoorColourCount] = {
    "\x1b[0m",    "\x1b[34;40m", "\x1b[0;32m", "\x1b[0;36m", "\x1b[0;31m",    "\x1b[0;35m",
    "\x1b[0;33m", "\x1b[0;37m",  "\x1b[1;30m", "\x1b[1;34m", "\x1b[1;32m",    "\x1b[1;36m",
    "\x1b[1;31m", "\x1b[1;35m",  "\x1b[1;33m", "\x1b[1;37m", "\x1b[0;30;47m", "\x1b[0;31;47m",
};

namespace {

constexpr int kPrintfBuffer = 84;  // a formatted text holds 83 characters
constexpr int kLastRow = 25;
constexpr int kLastColumn = 80;

constexpr const char kNewline[] = "\r\n";
constexpr const char kErase[] = "\b \b";
constexpr const char kClearScreen[] = "\x1b[2J";
constexpr const char kCursorHome[] = "\x1b[H";
constexpr const char kFormFeed[] = "\f";
constexpr const char kClearToEol[] = "\x1b[K";

// The cursor sequence: ESC [ row ; column H, at most ten characters.
char gotoxy_buffer[11];

}  // namespace

void door_puts(const char* s) {
  if (state.session.local_display == 1) door_local_puts(s);
  door_remote_puts(s);
}

void door_local_puts(const char* s) {
  if (state.session.local_display != 1) return;
  for (; *s; ++s) video_putc(static_cast<std::uint8_t>(*s));
}

void door_remote_puts(const char* s) {
  if (!state.session.carrier_lost) comm_puts(s);
}

void door_ansi(const char* s) {
  if (state.session.local_display == 1) door_local_ansi(s);
  door_remote_puts(s);
}

void door_local_ansi(const char* s) {
  for (; *s; ++s) {
    pc::Regs r;
    r.set_ah(pc::dos_fn::kDisplayChar);
    r.set_dl(static_cast<std::uint8_t>(*s));
    pc::int86(pc::vec::kDos, r);
  }
}

void door_putc(std::uint8_t c) {
  if (state.session.local_display == 1) video_putc(c);
  comm_putc(c);
}

void door_newline() { door_puts(kNewline); }

void door_bell() {
  const char bell[2] = {kBell, '\0'};
  if (state.session.local_session) {
    door_local_puts(bell);
  } else {
    door_remote_puts(bell);
  }
}

void door_puts_list(const char* first, ...) {
  va_list args;
  va_start(args, first);
  for (const char* s = first; s != nullptr; s = va_arg(args, const char*)) door_puts(s);
  va_end(args);
}

void door_printf(const char* format, ...) {
  char buffer[kPrintfBuffer];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  door_puts(buffer);
}

void door_color(int index) {
  if (!state.session.graphics || index >= kDoorColourCount || index < 0) index = colour_grey;
  video_set_attr(index);
  if (state.session.graphics) {
    door_ansi(door_colour_table[index]);
  } else {
    door_local_ansi(door_colour_table[index]);
  }
}

void door_set_ansi(bool on) { state.session.ansi = on; }

void door_gotoxy(int row, int column) {
  if (!state.session.ansi || row < 1 || row > kLastRow || column < 1 || column > kLastColumn) return;
  std::snprintf(gotoxy_buffer, sizeof gotoxy_buffer, "\x1b[%d;%dH", row, column);
  door_ansi(gotoxy_buffer);
}

void door_cls() {
  if (state.session.session_ending) return;
  if (state.session.ansi) {
    door_ansi(kClearScreen);
    // The PC's console driver homes the cursor on a clear; the caller's
    // terminal (VT100 and after) leaves it where it was.
    door_remote_puts(kCursorHome);
  } else {
    // Callers without ANSI clear on a form feed; the sysop's console always
    // gets the real clear.
    door_remote_puts(kFormFeed);
    door_local_ansi(kClearScreen);
  }
}

void door_backspace(int n) {
  for (int i = 0; i < n; ++i) door_puts(kErase);
}

void door_clreol() {
  if (state.session.ansi) door_ansi(kClearToEol);
}

}  // namespace door
