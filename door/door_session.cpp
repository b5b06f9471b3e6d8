// The session: door_open learns from the BBS's drop file who the caller is,
// on which line and for how long, opens the line, hooks the timer and screen
// services and draws the status rows; door_close hands the BBS back what it
// expects, tells the caller why the session ends and lets go of the line and
// the hooks.  door_reset_state puts the door's state root back, so that tests
// can run many sessions in one process.
#include "door/door_session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "door/drop_files.h"
#include "door/hooks.h"
#include "door/local_video.h"
#include "door/pcboard_sys.h"
#include "door/port_argument.h"
#include "door/serial.h"
#include "door/status.h"
#include "door/sysop_log.h"
#include "door/sysop.h"
#include "door/terminal_input.h"
#include "door/terminal_output.h"
#include "door/timer.h"
#include "pc/pc.h"

namespace door {

namespace {

constexpr int kDisplayBufferSize = 2048;  // the text-file display's block
constexpr int kPlainAttr = 7;
constexpr int kWarningColour = colour_light_red;
constexpr int kMinutesPerDay = 1440;
constexpr unsigned kWhyMax = 256;  // the host's words for what is missing

void upper_case(char* s) {
  for (; *s; ++s) {
    if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 'a' + 'A');
  }
}

// The kind of drop file, by the first name of drop_files.cpp's rows found
// anywhere in the path.  nullptr when the path names none of them.
const DropFileKind* choose_kind(const char* path) {
  const DropFileKind* row = drop_file_kind_in(path);
  if (!row) return nullptr;
  state.session.kind = row->kind;
  state.timer.put_minutes_left = row->put_minutes_left;
  if (row->node_in_name) {
    // DORINFO3.DEF is node 3.  The digit is taken after the last DORINFO of
    // the path, the file's own name, so a folder such as C:\DORINFO\ does
    // not give the node a backslash.
    const char* at = std::strstr(path, row->name);
    for (const char* later = at; (later = std::strstr(later + 1, row->name));) at = later;
    state.session.node_text[0] = at[std::strlen(row->name)];
  }
  return row;
}

void door_warn_time_adjusted() {
  door_newline();
  door_color(kWarningColour);
  door_puts(door_prompt_text(prompt_time_adjusted));
}

// A write-back the BBS never gets is said on standard error once the hooks
// are gone, so that it reaches the sysop's terminal or the BBS's log and
// never the caller's line; the session's end stays as it was.
void report_write_back_failure() {
  std::string text = "Error writing system file - " + pc::log_text(door_given_drop_path());
  door_tell_sysop(text.c_str());
}

void door_show_exit_text() {
  if (state.session.exit_reason >= kExitTextCount) return;
  const char* text = state.session.exit_texts[state.session.exit_reason];
  if (!text) return;
  if (!state.session.carrier_lost) {
    for (; *text; ++text) door_putc(static_cast<std::uint8_t>(*text));
  } else {
    door_local_puts(text);
  }
}

// Removes control characters (below 32, and 127) from a text in place.
void drop_controls(char* text) {
  char* to = text;
  for (const char* p = text; *p; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (c >= ' ' && c != 127) *to++ = *p;
  }
  *to = '\0';
}

// Whatever the drop file's kind, the caller's texts keep no control
// characters: the name is shown to other callers and stored in the game's
// files, where an escape sequence would act on their screens.  Letters of
// code page 437 above 127 stay.
void drop_control_characters() {
  DoorSession& s = state.session;
  for (char* text : {s.user_name, s.first_name, s.city, s.security_text, s.connect_speed, s.dte_speed, s.node_text}) {
    drop_controls(text);
  }
}

// A caller's COM port with nothing on its far side ends the session at once,
// as a missing carrier does; the sysop's log is told what to set, where the
// message waits for the view to go when that shares the terminal.
void say_missing_line() {
  int com = door_caller_com_port();
  char why[kWhyMax];
  if (com < 1 || com > 4 || !pc::com_line_missing(com, why, sizeof why)) return;
  char text[kWhyMax + 48];
  std::snprintf(text, sizeof text, "No caller can be on COM%d: %s", com, why);
  door_tell_sysop(text);
}

// While the line waits, the keyboards are polled and the key thrown away.
void poll_keys_while_waiting() { door_poll_key(); }

void free_display_buffer() {
  std::free(state.input.display_buffer);
  state.input.display_buffer = nullptr;
}

}  // namespace

int door_caller_com_port() {
  if (state.serial.fossil) return state.session.port + 1;  // FOSSIL ports count from 0
  if (!state.serial.explicit_port) return state.session.port;
  for (int i = 0; i < 4; ++i) {
    if (state.serial.uart_base == kComPorts[i].base) return i + 1;
  }
  return 0;
}

DoorOpenResult door_open(char* drop_path, const char* port_arg) {
  DoorSession& s = state.session;
  video_set_attr(kPlainAttr);
  door_keep_given_drop_path(drop_path);
  upper_case(drop_path);

  const DropFileKind* row = choose_kind(drop_path);
  if (!row) return door_unknown_kind;
  DoorOpenResult rc = row->read(drop_path);
  if (rc) return rc;
  drop_control_characters();

  if (std::strchr(s.connect_speed, 'L')) {
    s.local_session = true;  // "Local": the port argument is not looked at
    // Nobody would see the game or type a key: refused at once, rather than
    // a session that sits until the idle limit while the BBS's caller waits.
    if (pc::sysop_console_missing(nullptr, 0)) return door_no_console;
  } else {
    s.local_session = false;
    if ((rc = parse_port_argument(port_arg))) return rc;
    say_missing_line();
  }

  free_display_buffer();
  state.input.display_buffer = static_cast<char*>(std::malloc(kDisplayBufferSize));
  if (!state.input.display_buffer) return door_no_memory;

  door_date_string(s.start_date);
  door_time_string(s.now_time);
  door_time_string(s.start_time);

  door_line_open(s.port);

  // A drop file may start the session with the local display off: the
  // sysop's view still comes up, blank until the sysop turns it on, and the
  // sysop's keys are read all the same.
  if (s.local_display != 1) video_clear_all();

  status_clear();
  state.input.buffer[0] = '\0';
  s.status_busy = false;
  status_refresh();

  door_event_adjust();
  door_newline();
  if (s.pcboard_old_layout) door_minutes_from_allowance();
  return door_ok;
}

void door_event_adjust() {
  DoorSession& s = state.session;
  if (s.event_active && !s.event_exempt && !s.pcboard_old_layout && !s.text_drop_file) {
    int overrun = door_event_overrun();
    if (overrun > 0) {
      s.minutes_left -= overrun;
      door_warn_time_adjusted();
    }
  }
  s.credit_at_start = s.credit_minutes;
  s.credit_minutes = 0;
}

// The older PCBOARD.SYS carries the minutes allowed, not the minutes left.
void door_minutes_from_allowance() {
  DoorSession& s = state.session;
  door_time_string(s.now_time);
  int elapsed = door_minutes_of(s.now_time) - door_minutes_of(s.logon_time);
  if (elapsed < 0) elapsed += kMinutesPerDay;
  s.minutes_left = s.time_allowed - elapsed;
}

void door_close() {
  DoorSession& s = state.session;
  int write_back = !s.text_drop_file ? pcboard_write_back() : 0;

  // A modem holding output up would keep everything below waiting.
  if (state.serial.cts_low) comm_release_output();

  if (!s.carrier_lost) {
    door_newline();
    if (s.graphics) door_color(s.exit_color);
  } else if (!state.serial.cts_low) {
    s.exit_reason = exit_carrier_lost;
    s.local_display = 1;
    if (s.hangup_on_carrier_loss) door_hangup();
  }

  door_show_exit_text();

  // The drain at the line's close runs to its end even when the session
  // ended by session_ending, which stops every other wait.
  bool ending = s.session_ending;
  s.session_ending = false;
  door_line_close();
  s.session_ending = ending;

  free_display_buffer();
  if (write_back != 0) report_write_back_failure();
}

void door_line_open(int com_number) {
  CommHandlers line;
  line.keep_alive = poll_keys_while_waiting;
  line.caller_active = door_reset_inactivity;
  comm_init(com_number, line);
  door_hooks_install();
  state.input.handlers.extended_key = sysop_key;
  state.input.handlers.status_refresh = status_refresh;
}

void door_line_close() {
  timer_release();
  comm_deinit();
  door_hooks_remove();
  pc::enable();
}

void door_reset_state() {
  free_display_buffer();
  state = DoorState{};
}

}  // namespace door
