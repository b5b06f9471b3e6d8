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

#include "door/door_state.h"
#include "door/interrupts.h"
#include "door/serial.h"

namespace door {

namespace {

constexpr std::uint16_t kTicksPerSecond = 19;       // ticks of one door second
constexpr std::uint8_t kSecondsPerMinute = 59;      // door seconds of one door minute
constexpr std::uint16_t kCarrierCheckTicks = 9;     // ticks between later checks
constexpr std::uint16_t kCarrierMissesAllowed = 9;  // the tenth miss of a run ends it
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
    state.session.carrier_lost = true;
    door_end_session(exit_carrier_lost);
    return true;
  }
  if (state.session.local_session) return false;
  // Without an open line there is no modem to ask.
  if (!state.serial.port_open) return false;
  if (--state.timer.carrier_countdown != 0) return false;
  state.timer.carrier_countdown = kCarrierCheckTicks;
  if (comm_carrier() != 0) return false;
  if (++state.timer.carrier_misses <= kCarrierMissesAllowed) return false;
  state.session.carrier_lost = true;
  door_end_session(exit_carrier_lost);
  return true;
}

// The idle warning: the sysop's screen and the caller both hear it.
void idle_bell(std::uint8_t c) {
  if (state.session.local_display == 1 && !state.session.local_bell_off) {
    pc::Regs r;
    r.set_ah(pc::video_fn::kTeletype);
    r.set_al(c);
    pc::int86(pc::vec::kVideo, r);
  }
  if (state.session.local_session || state.serial.tx_busy) return;
  // No line open: there is no caller to ring.
  if (!state.serial.port_open) return;
  if (comm_carrier() == 0 || state.session.idle_expired) {
    door_end_session();
    return;
  }
  comm_send_bell(c);
}

void door_second() {
  state.timer.tick_count = 0;
  if (++state.timer.refresh_seconds == kSecondsPerMinute) {
    state.timer.refresh_seconds = 0;
    state.timer.status_refresh_due = true;
  }
  if (++state.timer.idle_seconds != kSecondsPerMinute) return;
  state.timer.idle_seconds = 0;
  ++state.timer.idle_minutes;
  if (state.timer.idle_minutes < state.timer.idle_warn_minutes) return;
  if (state.timer.idle_minutes == state.timer.idle_limit_minutes) {
    state.session.idle_expired = true;
    idle_bell(kBel);
    door_end_session(exit_inactivity);
  } else {
    idle_bell(kBel);
  }
}

}  // namespace

void door_set_inactivity(int warn_minutes, int limit_minutes) {
  state.timer.idle_warn_minutes = static_cast<std::uint8_t>(warn_minutes & 0xFF);
  state.timer.idle_limit_minutes = static_cast<std::uint8_t>(limit_minutes & 0xFF);
  door_reset_inactivity();
}

void door_reset_inactivity() {
  bool was = interrupts_off();
  state.timer.idle_seconds = 0;
  state.timer.idle_minutes = 0;
  interrupts_restore(was);
}

void timer_release() {
  bool was = interrupts_off();
  state.timer.tick_busy = false;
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
  door_time_string(state.session.now_time);
  int elapsed = door_minutes_of(state.session.now_time) - door_minutes_of(state.session.start_time);
  if (elapsed < 0) elapsed += kMinutesPerDay;
  return elapsed;
}

int door_minutes_used() {
  state.session.logon_minute = door_minutes_of(state.session.start_time);
  return door_minutes_elapsed();
}

int door_minutes_left() { return state.session.minutes_left - door_minutes_elapsed(); }

int door_minutes_with_credit(int minutes_left) { return minutes_left + state.session.credit_minutes; }

void door_check_time() {
  int left = door_minutes_left();
  if (state.timer.put_minutes_left) state.timer.put_minutes_left(left);
  // The caller has the whole of the last minute: the end comes at -1.
  auto sum = static_cast<std::int16_t>(door_minutes_with_credit(left));
  if (sum < 0) door_end_session(exit_time_expired);
}

int door_minutes_to_event() {
  int minutes = door_minutes_of(state.session.event_time) - door_minutes_of(state.session.now_time);
  if (minutes < 0) minutes += kMinutesPerDay;
  return minutes;
}

int door_event_overrun() {
  int to_event = door_minutes_to_event();
  return state.session.minutes_left > to_event ? state.session.minutes_left - to_event : 0;
}

void timer_tick(pc::Regs& r) {
  pc::disable();
  if (!state.timer.tick_busy) {
    state.timer.tick_busy = true;
    pc::enable();
    if (!state.session.carrier_lost) {
      ++state.timer.tick_count;
      if (!carrier_watch() && state.timer.tick_count >= kTicksPerSecond) door_second();
    }
    state.timer.tick_busy = false;
  }
  pc::enable();
  // The BIOS's own tick acknowledges the interrupt and keeps the time of day.
  if (state.hooks.saved_int08) state.hooks.saved_int08(r);
}

}  // namespace door
