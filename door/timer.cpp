// The door's clock: the handler on the PC's timer interrupt (INT 08h, 18.2
// ticks a second) that watches the carrier, counts the caller's idle door
// seconds and minutes and asks for the status rows to be redrawn; the time
// limit tested at every key poll; and the clock texts and minute arithmetic,
// with the wrap at midnight.
//
// A door second is 19 ticks and a door minute 59 door seconds (1121 ticks,
// about 61.6 real seconds): the counts the door always had, kept as they are.
#include "door/timer.h"

#include <cstdio>

#include "door/interrupts.h"
#include "door/pcboard_sys.h"
#include "door/serial.h"
#include "door/session_state.h"

TimerState timer_state;
bool status_refresh_due = false;

namespace {

constexpr std::uint16_t kTicksPerSecond = 19;      // ticks of one door second
constexpr std::uint8_t kSecondsPerMinute = 59;     // door seconds of one door minute
constexpr std::uint16_t kCarrierCheckTicks = 9;    // ticks between later checks
constexpr std::uint16_t kCarrierMissesAllowed = 9; // the tenth miss of a run ends it
constexpr std::uint8_t kBel = 0x07;

constexpr int kMinutesPerDay = 1440;

int two_digits(const char* text, int at) {
  int value = 0;
  for (int i = 0; i < 2; ++i) {
    char c = text[at + i];
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Two digits of a clock field, as "%02u" of it modulo 100 would print.
void put_two_digits(char* out, unsigned value) {
  value %= 100u;
  out[0] = static_cast<char>('0' + value / 10);
  out[1] = static_cast<char>('0' + value % 10);
}

// Keeps the first unread character of a short text from being read past its
// terminator.
bool has_chars(const char* text, int count) {
  for (int i = 0; i < count; ++i) {
    if (text[i] == '\0') return false;
  }
  return true;
}

// Every 9 ticks (10 for the first), the modem's carrier detect.  Returns true
// when this check ended the session.
bool carrier_watch() {
  // A hang-up the BBS signalled is a lost carrier at once, in every session:
  // a local one has no carrier to watch, and a line may take ten checks.
  if (pc::hangup_signalled()) {
    door_session.carrier_lost = true;
    door_end_session(exit_carrier_lost);
    return true;
  }
  if (door_session.local_session) return false;
  // Without an open line there is no modem to ask.
  if (!serial_port.port_open) return false;
  if (--timer_state.carrier_countdown != 0) return false;
  timer_state.carrier_countdown = kCarrierCheckTicks;
  if (comm_carrier() != 0) return false;
  if (++timer_state.carrier_misses <= kCarrierMissesAllowed) return false;
  door_session.carrier_lost = true;
  door_end_session(exit_carrier_lost);
  return true;
}

// The idle warning: the sysop's screen and the caller both hear it.
void idle_bell(std::uint8_t c) {
  if (door_session.local_display == 1 && !door_session.local_bell_off) {
    pc::Regs r;
    r.set_ah(pc::video_fn::kTeletype);
    r.set_al(c);
    pc::int86(pc::vec::kVideo, r);
  }
  if (door_session.local_session || serial_port.tx_busy) return;
  // No line open: there is no caller to ring.
  if (!serial_port.port_open) return;
  if (comm_carrier() == 0 || door_session.idle_expired) {
    door_end_session();
    return;
  }
  comm_send_bell(c);
}

void door_second() {
  timer_state.tick_count = 0;
  if (++timer_state.refresh_seconds == kSecondsPerMinute) {
    timer_state.refresh_seconds = 0;
    status_refresh_due = true;
  }
  if (++timer_state.idle_seconds != kSecondsPerMinute) return;
  timer_state.idle_seconds = 0;
  ++timer_state.idle_minutes;
  if (timer_state.idle_minutes < timer_state.idle_warn_minutes) return;
  if (timer_state.idle_minutes == timer_state.idle_limit_minutes) {
    door_session.idle_expired = true;
    idle_bell(kBel);
    door_end_session(exit_inactivity);
  } else {
    idle_bell(kBel);
  }
}

}  // namespace

void door_set_inactivity(int warn_minutes, int limit_minutes) {
  timer_state.idle_warn_minutes = static_cast<std::uint8_t>(warn_minutes & 0xFF);
  timer_state.idle_limit_minutes = static_cast<std::uint8_t>(limit_minutes & 0xFF);
  door_reset_inactivity();
}

void door_reset_inactivity() {
  bool was = interrupts_off();
  timer_state.idle_seconds = 0;
  timer_state.idle_minutes = 0;
  interrupts_restore(was);
}

void timer_release() {
  bool was = interrupts_off();
  timer_state.tick_busy = false;
  interrupts_restore(was);
}

void door_time_string(char* buffer) {
  pc::Regs r;
  r.set_ah(pc::dos_fn::kGetTime);
  pc::int86(pc::vec::kDos, r);
  // Made at every key poll: digits by hand, not a formatted print.
  put_two_digits(buffer, r.ch());
  buffer[2] = ':';
  put_two_digits(buffer + 3, r.cl());
  buffer[5] = ':';
  put_two_digits(buffer + 6, r.dh());
  buffer[8] = '\0';
}

void door_date_string(char* buffer) {
  pc::Regs r;
  r.set_ah(pc::dos_fn::kGetDate);
  pc::int86(pc::vec::kDos, r);
  unsigned year = r.cx >= 2000 ? r.cx - 2000u : r.cx - 1900u;
  std::snprintf(buffer, 9, "%02u/%02u/%02u", r.dh() % 100u, r.dl() % 100u, year % 100u);
}

int door_minutes_of(const char* text) {
  int hours = has_chars(text, 0) ? two_digits(text, 0) : 0;
  int minutes = has_chars(text, 3) ? two_digits(text, 3) : 0;
  return hours * 60 + minutes;
}

int door_minutes_elapsed() {
  door_time_string(door_session.now_time);
  int elapsed = door_minutes_of(door_session.now_time) - door_minutes_of(door_session.start_time);
  if (elapsed < 0) elapsed += kMinutesPerDay;
  return elapsed;
}

int door_minutes_used() {
  door_session.logon_minute = door_minutes_of(door_session.start_time);
  return door_minutes_elapsed();
}

int door_minutes_left() { return door_session.minutes_left - door_minutes_elapsed(); }

int door_minutes_with_credit(int minutes_left) { return minutes_left + door_session.credit_minutes; }

void door_check_time() {
  int left = door_minutes_left();
  if (!door_session.text_drop_file && !door_session.pcboard_old_layout)
    pcboard_put_word(left, pcboard::kMinutesLeft);
  // The caller has the whole of the last minute: the end comes at -1.
  auto sum = static_cast<std::int16_t>(door_minutes_with_credit(left));
  if (sum < 0) door_end_session(exit_time_expired);
}

int door_minutes_to_event() {
  int minutes = door_minutes_of(door_session.event_time) - door_minutes_of(door_session.now_time);
  if (minutes < 0) minutes += kMinutesPerDay;
  return minutes;
}

int door_event_overrun() {
  int to_event = door_minutes_to_event();
  return door_session.minutes_left > to_event ? door_session.minutes_left - to_event : 0;
}

void timer_tick(pc::Regs& r) {
  pc::disable();
  if (!timer_state.tick_busy) {
    timer_state.tick_busy = true;
    pc::enable();
    if (!door_session.carrier_lost) {
      ++timer_state.tick_count;
      if (!carrier_watch() && timer_state.tick_count >= kTicksPerSecond) door_second();
    }
    timer_state.tick_busy = false;
  }
  pc::enable();
  // The BIOS's own tick acknowledges the interrupt and keeps the time of day.
  if (timer_state.saved_int08) timer_state.saved_int08(r);
}
