// The sysop's keys, chat and DOS shell.  All of it runs inside keyboard_poll
// (sysop_key is the handler the session hands the input layer), in the
// middle of whatever door input routine was polling when the key came; when
// it returns, that routine goes on as if nothing had happened.
//
// DOOR.SYS and CALLINFO.BBS sessions have no printer, page-bell, call-alarm
// or sysop-next flags of the BBS to keep (their rows in drop_files.cpp say
// so): those keys go on to the door's input as ordinary extended keys there.
#include "door/sysop.h"

#include <cstdint>

#include "door/door_state.h"
#include "door/drop_files.h"
#include "door/local_video.h"
#include "door/pcboard_sys.h"
#include "door/serial.h"
#include "door/status.h"
#include "door/terminal_input.h"
#include "door/terminal_output.h"
#include "door/timer.h"
#include "pc/pc.h"

namespace door {

namespace {

constexpr std::uint8_t kEsc = 27;
constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kDelete = 127;  // Backspace on most of today's terminals
constexpr unsigned kDrainWaitMs = 55;  // one timer tick
constexpr int kDrainWaits = 182;       // about ten seconds

void local_screen_toggle() {
  DoorSession& s = state.session;
  s.local_display = pcboard_toggle(s.local_display, pcboard::kDisplay);
  if (s.local_display == 0) {
    video_clear_all();
    return;
  }
  video_gotoxy(1, 1);
  video_puts(door_prompt_text(prompt_screen_on));
  status_clear();
  status_refresh();
}

// A character from either side, shown on both screens; Enter starts a new
// line on both, and DEL steps back as Backspace does.
void chat_echo(std::uint8_t c) {
  if (c == kDelete) c = kBackspace;
  door_putc(c);
  if (c == kCr) door_putc(kLf);
}

void run_chat() {
  door_cls();
  door_puts(door_prompt_text(prompt_chat_start));
  door_newline();
  sysop_chat();
  door_cls();
  door_puts(door_prompt_text(prompt_chat_end));
}

// Waits a while for the transmit ring to empty; a stalled line does not keep
// the sysop from the shell.
void wait_for_output() {
  for (int waits = 0; comm_tx_count() > 0 && waits < kDrainWaits && !state.session.session_ending; ++waits) {
    pc::delay(kDrainWaitMs);
  }
}

void set_tick_busy(bool busy) {
  pc::disable();
  state.timer.tick_busy = busy;
  pc::enable();
}

}  // namespace

void sysop_chat() {
  for (;;) {
    if (state.session.session_ending) return;
    // The sysop is at the keyboard for as long as the chat lasts (only the
    // sysop's Esc ends it): no idle limit runs out on it.
    door_reset_inactivity();
    // The caller's Esc is only a character here.
    if (DoorKey k = door_poll_remote_key()) chat_echo(static_cast<std::uint8_t>(k & 0xFF));
    DoorKey k = door_poll_local_key();
    if (k == 0) continue;
    if (k == kEsc) return;
    // An extended key no sysop function took is no character to send.
    if ((k & 0xFF) == 0) continue;
    chat_echo(static_cast<std::uint8_t>(k & 0xFF));
  }
}

void sysop_shell() {
  door_newline();
  door_puts(door_prompt_text(prompt_shell_out));
  door_newline();
  // The caller has the announcement before the door stops for the shell.
  wait_for_output();
  // No carrier watch, idle count or redraw request while the shell runs.
  set_tick_busy(true);

  video_open_full();
  int attr = video_get_attr();
  if (const char* comspec = pc::dos_getenv("COMSPEC"); comspec && *comspec) {
    pc::dos_exec(comspec, "");  // whatever it returns, the sysop is back
  }
  video_set_attr(attr);
  // The shell's programs may have used the port.
  comm_reclaim();
  set_tick_busy(false);

  status_clear();
  status_refresh();
  door_newline();
  door_puts(door_prompt_text(prompt_shell_back));
  door_newline();
}

bool sysop_key(unsigned key) {
  DoorSession& s = state.session;
  switch (key >> 8) {
    case sysop_scan::kAltH:
      status_next_page();
      return true;
    case sysop_scan::kF5:
      sysop_shell();
      return true;
    case sysop_scan::kF8:  // the caller goes back to the BBS
      door_end_session(exit_sysop_request);
      return true;
    case sysop_scan::kF9:
      local_screen_toggle();
      return true;
    case sysop_scan::kF10:
      run_chat();
      return true;
    default:
      break;
  }
  if (!drop_file_traits().sysop_toggles) return false;
  switch (key >> 8) {
    case sysop_scan::kAltN:
      status_toggle_next_flag('N');
      return true;
    case sysop_scan::kAltX:
      status_toggle_next_flag('X');
      return true;
    case sysop_scan::kF3:
      s.printer_on = pcboard_toggle(s.printer_on, pcboard::kPrinter);
      status_refresh();
      return true;
    case sysop_scan::kF4:
      s.page_bell = pcboard_toggle(s.page_bell, pcboard::kPageBell);
      status_refresh();
      return true;
    case sysop_scan::kF7:
      s.caller_alarm = pcboard_toggle(s.caller_alarm, pcboard::kCallerAlarm);
      s.local_bell_off = s.caller_alarm;
      status_refresh();
      return true;
    default:
      return false;
  }
}

}  // namespace door
