// The door layer's state in one root, door::state (a DoorState), at the
// bottom of door/.  The root holds every record a session of the door owns:
// the session's, the serial line's, the timer's, the input's, the window's,
// the hooks', the status rows', the drop file being read and the messages
// for the sysop.  Beside it stand the few things every unit needs with it:
// the ending of a session, the exit texts and the prompt texts.  Every unit
// reads and writes the root; none calls up to the session's open and close
// for it, and a fresh session is one assignment of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "door/colour.h"
#include "pc/pc.h"

namespace door {

// Why the session ends; indexes the five exit texts.
enum ExitReason : std::uint8_t {
  exit_normal = 0,
  exit_carrier_lost = 1,
  exit_inactivity = 2,
  exit_sysop_request = 3,
  exit_time_expired = 4,
};

// What door_open and the drop file readers return.
enum DoorOpenResult {
  door_ok = 0,
  door_cannot_open = 1,
  door_cannot_read = 2,
  door_unknown_kind = 3,
  door_port_syntax = 7,
  door_no_fossil = 8,
  door_no_memory = 9,
  door_no_console = 10,  // a local session, and nobody at the PC's screen and keyboard
};

// The drop file the BBS wrote, told from its name.  Each kind has a row in
// drop_files.cpp.
enum DropKind {
  drop_none = 0,
  drop_pcboard = 1,   // PCBOARD.SYS
  drop_callinfo = 2,  // CALLINFO.BBS
  drop_dorinfo = 3,   // DORINFO<n>.DEF
  drop_door32 = 4,    // DOOR32.SYS
  drop_doorsys = 5,   // DOOR.SYS
  drop_generic = 6,   // GENERIC.SYS
};

// The door's prompts: indexes of the prompt table.
enum DoorPrompt {
  prompt_screen_on = 0,
  prompt_time_adjusted = 1,
  prompt_press_enter = 2,
  prompt_chat_start = 3,
  prompt_chat_end = 4,
  prompt_shell_out = 5,
  prompt_shell_back = 6,
  prompt_more_hint = 7,
  prompt_more_question = 8,
};
constexpr int kDoorPromptCount = 9;
constexpr int kExitTextCount = 5;

// The door's default exit texts and prompts.
extern const char* const door_default_exit_texts[kExitTextCount];
extern const char* const door_prompt_table[kDoorPromptCount];

// ---- The session ---------------------------------------------------------------

// Who calls, on which line, for how long, what the BBS gets back.
struct DoorSession {
  // The drop file and the files kept open.
  DropKind kind = drop_none;
  bool pcboard_old_layout = false;
  bool text_drop_file = false;  // a text drop file or DOOR32.SYS was read: nothing is written back
  int drop_handle = -1;
  std::uint8_t drop_image[160] = {};
  char drop_path[128] = "";  // the PCBOARD.SYS kept open, as door_open upper-cased it
  // The drop file's path as the BBS or the sysop gave it, before door_open
  // upper-cases its own copy to tell the kind: the path a message names, as
  // it stands on the host.
  std::string given_drop_path;

  // The caller.
  char user_name[26] = "";
  char first_name[16] = "";
  char city[25] = "";
  char security_text[6] = "";
  int user_record_no = 0;
  char bbs_name[64] = "";

  // The line and the terminal.
  int port = 0;
  char connect_speed[6] = "";
  char dte_speed[6] = "";
  bool local_session = false;
  bool error_corrected = false;
  char node_text[4] = "  ";  // up to three digits: PCBOARD.SYS has a byte for it
  bool graphics = false;
  bool ansi_capable = false;
  bool ansi = false;
  std::uint8_t page_length = 23;

  // The sysop's toggles, which PCBOARD.SYS gets back.
  int local_display = 0;
  int printer_on = 0;
  int page_bell = 0;
  int caller_alarm = 0;
  bool local_bell_off = false;

  // Time.
  int time_allowed = 0;
  int logon_minute = 0;
  int minutes_used_before = 0;
  int minutes_left = 0;
  int credit_minutes = 0;
  int credit_at_start = 0;
  bool event_active = false;
  bool event_exempt = false;
  char event_time[6] = "";
  char logon_time[6] = "";
  char start_time[9] = "";
  char start_date[9] = "";
  char now_time[9] = "";

  // Session end, and what the game may set before door_open.
  std::uint8_t exit_reason = exit_normal;
  bool session_ending = false;
  bool carrier_lost = false;
  bool idle_expired = false;                                // the idle limit ran out
  const char* const* exit_texts = door_default_exit_texts;  // 5 texts; the game installs its own
  const char* const* prompt_texts = door_prompt_table;      // the door's 9 prompts
  int exit_color = colour_light_magenta;
  bool hangup_on_carrier_loss = false;
  const char* program_name = "";  // shown at the right end of the sysop's status row
  int status_page = 1;
  bool status_busy = false;
};

// ---- The serial line (serial.h) ---------------------------------------------

constexpr int kRxQueueSize = 128;   // receive ring, bytes
constexpr int kTxQueueSize = 4096;  // transmit ring; at most 4095 bytes wait

// What the serial layer calls above it, handed over at comm_init.
struct CommHandlers {
  // While a wait on the line goes on: the keyboards are polled (and the key
  // thrown away), so the time limit, the idle limit and the sysop's keys
  // stay alive.
  void (*keep_alive)() = nullptr;
  // A byte came from the caller: the idle count starts again.
  void (*caller_active)() = nullptr;
};

// One driver of the line.  The comm_ operations have made the checks every
// driver shares (a local session, a line that is not open) before they call.
struct CommDriver {
  void (*open)(int com_number);       // the line of a session that is not local
  void (*close)();                    // the open line: drained and left as found
  void (*put_byte)(std::uint8_t c);   // dropped when it finds no room
  void (*put_string)(const char* s);  // waits for room
  int (*get_byte)();                  // 0 when nothing waits
  int (*waiting)();                   // bytes received and not yet read
  std::uint8_t (*modem_status)();     // msr bits
  std::uint8_t (*line_check)();       // msr bits, the door's modem control put back first
  void (*set_dtr)(bool on);
  bool (*drain)();                    // true when it gave up waiting for the output to go
  void (*send_raw)(std::uint8_t c);   // straight out, past the ring
  void (*send_bell)(std::uint8_t c);  // the idle warning's bell
  bool (*abort_check)();              // the caller's Ctrl-K (or the FOSSIL's ^C/^K) since the last look
  void (*abort_keys)(bool on);        // Ctrl-K checking on or off
  void (*reclaim)();                  // the port after the DOS shell, whose programs may have used it
};
extern const CommDriver uart_driver;    // uart_driver.cpp
extern const CommDriver fossil_driver;  // fossil_driver.cpp

// The line to the caller as its driver keeps it: the port, the two rings,
// the flow control and the registers put back at the close.
struct SerialPort {
  bool fossil = false;                      // the port argument asked for a FOSSIL and it answered
  const CommDriver* driver = &uart_driver;  // chosen by comm_init
  CommHandlers handlers;
  std::uint16_t uart_base = 0;    // the UART's I/O base address
  std::uint8_t irq_vector = 0;    // the UART's interrupt (IRQ + 8)
  std::uint8_t irq_mask_bit = 0;  // its bit in the 8259's mask
  bool explicit_port = false;     // base and IRQ came from the port argument
  std::uint16_t shown_base = 0;   // for the sysop's port status page
  std::uint16_t shown_irq = 0;
  bool port_open = false;                    // the line is open for this session
  std::uint8_t fossil_init_function = 0x1C;  // the FOSSIL call that opened the port
  std::uint8_t ier_value = 0;                // what IER is meant to hold: 0Bh sending, 0Dh not

  std::uint8_t rx_queue[kRxQueueSize] = {};
  std::uint16_t rx_head = 0;  // the interrupt's
  std::uint16_t rx_tail = 0;  // the main flow's
  std::uint16_t rx_count = 0;
  bool rx_held = false;  // high-water mark reached: RTS down, bytes dropped

  std::uint8_t tx_queue[kTxQueueSize] = {};
  std::uint16_t tx_head = 0;  // the main flow's
  std::uint16_t tx_tail = 0;  // the interrupt's
  std::uint16_t tx_count = 0;
  bool tx_busy = false;            // the transmit interrupt is sending from the ring
  std::uint16_t tx_overflows = 0;  // bytes the ring refused since the last wait
  bool tx_paused = false;          // the caller sent Ctrl-S
  bool tx_restart = false;         // sending is to start again after a pause
  bool tx_fresh = false;           // a string queued to an idle transmitter is being started
  std::uint16_t fifo_burst = 1;    // bytes per transmit interrupt: kFifoBurst with a 16550A FIFO

  bool abort_seen = false;     // the last byte was Ctrl-K (or the FOSSIL saw ^C/^K)
  bool abort_enabled = false;  // Ctrl-K aborts output
  bool carrier_watch = true;   // a lost carrier ends the session
  bool cts_low = false;        // CTS was low ("FLOW" on the status page)
  bool dsr_on = false;
  bool dtr_on = false;
  bool dcd_on = false;
  std::uint16_t drain_waits = 0;  // 55-ms waits per pass of comm_drain

  std::uint8_t saved_lcr = 0;
  std::uint8_t saved_mcr = 0;
  std::uint8_t saved_pic_mask = 0;
  pc::Handler saved_irq = nullptr;
};

// ---- The timer tick (timer.h) ------------------------------------------------

// The tick's counts: the carrier watch, the idle door seconds and minutes.
struct TimerState {
  std::uint16_t tick_count = 0;
  std::uint16_t carrier_countdown = 10;
  bool tick_busy = false;  // a tick is being handled, or the sysop's shell runs
  std::uint16_t carrier_misses = 0;
  std::uint8_t idle_warn_minutes = 2;
  std::uint8_t idle_limit_minutes = 5;
  std::uint8_t idle_minutes = 0;
  std::uint8_t idle_seconds = 0;
  std::uint8_t refresh_seconds = 0;
  bool status_refresh_due = false;  // the minute's redraw of the status rows is asked for
  // The drop file's record of the minutes left, kept up to date at every
  // check of the time (the kind's row in drop_files.cpp; none for most kinds).
  void (*put_minutes_left)(int minutes) = nullptr;
};

// ---- The input (terminal_input.h) ----------------------------------------------

// Keys: 0 none, 1..255 ASCII, scan code * 256 for a local extended key that
// no sysop function took.
using DoorKey = std::uint16_t;

// Where the last key the poll returned came from.
enum KeySource {
  key_none = 0,
  key_local = 1,   // the sysop's keyboard
  key_remote = 2,  // the caller's line
};

// What the poll calls above the input layer.
struct DoorInputHandlers {
  // A local extended key (scan code * 256): true when a sysop function took it.
  bool (*extended_key)(unsigned key) = nullptr;
  // The minute's redraw of the status rows, when the timer asks for it.
  void (*status_refresh)() = nullptr;
};

struct DoorInput {
  char buffer[128] = "";        // the shared input line, filled and upper-cased by door_input_line
  char answer_token[128] = "";  // the last token taken by door_next_answer
  bool tokenizing = false;
  KeySource key_source = key_none;
  bool local_ext_pending = false;
  DoorKey last_local_key = 0;
  bool remote_nul_pending = false;
  int prompt_length = 0;
  char* display_buffer = nullptr;  // 2048 bytes, handed over by door_open
  char* tokenize_next = nullptr;   // where door_next_answer goes on in the input line
  DoorInputHandlers handlers;      // handed over when the session's line opens
};

// ---- The local screen's window (local_video.h) -------------------------------

struct TextWindow {
  std::uint8_t window_top = 0;
  std::uint8_t window_left = 0;
  std::uint8_t window_bottom = 22;
  std::uint8_t window_right = 79;
  std::uint8_t last_scroll_row = 0;
  std::uint8_t current_attr = 0;
};

// ---- The interrupt hooks (hooks.h) -------------------------------------------

// The vectors the door's hooks replaced: each hook passes calls on to the
// one it replaced, and door_hooks_remove puts them back.
struct DoorHooks {
  bool installed = false;
  pc::Handler saved_int08 = nullptr;  // the BIOS's tick
  pc::Handler saved_int10 = nullptr;  // the BIOS's video service
  pc::Handler saved_int21 = nullptr;  // DOS
  pc::Handler saved_int23 = nullptr;  // DOS's break handler
};

// ---- The sysop's status rows (status.h) --------------------------------------

struct StatusRows {
  // The texts of rows 24 and 25 of the main page as last built; emptied
  // whenever the rows are blanked.
  char row24[81] = "";
  char row25[81] = "";
  char next_letter = 'N';  // the letter of the Alt key that asked for the flag page
};

// ---- The drop file being read (drop_lines.h, the readers) ---------------------

struct DropReading {
  // The file being cut into lines, and where the next line starts.
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
  // Line ends counted in the last text drop file read (CR LF, LF, CR or
  // CR CR LF, each one end).  31 marks the short DOOR.SYS.
  int line_ends = 0;
  bool port_line_found = false;  // the file named the caller's line (all GENERIC.SYS gives of him)
};

// How DOOR32.SYS says the caller is connected (door32_sys.h).
struct Door32Line {
  int comm_type = 0;  // door32::kLocal
  long handle = -1;   // -1: no descriptor number on line 2
  // Why the descriptor cannot be the caller's line, for the one line of
  // the start's refusal; empty when the line was made.
  char refusal[320] = "";
};

// ---- The door's messages for the sysop (sysop_log.h) ---------------------------

// The run's messages, oldest first; a run that says more keeps its first.
struct DoorMessages {
  static constexpr int kMax = 8;
  static constexpr unsigned kLineMax = 768;
  char lines[kMax][kLineMax] = {};
  int count = 0;
};

// ---- The root ------------------------------------------------------------------

// Everything a session of the door owns.  door_reset_state puts it back to
// what it is before any session (tests run many sessions in one process).
struct DoorState {
  DoorSession session;
  SerialPort serial;
  TimerState timer;
  DoorInput input;
  TextWindow window;
  DoorHooks hooks;
  StatusRows status;
  DropReading reading;
  Door32Line door32_line;
  DoorMessages messages;
};

extern DoorState state;

// Keeps the drop file's path as given (the session's given_drop_path).
void door_keep_given_drop_path(const char* path);
const char* door_given_drop_path();

// Ends the session for `why`: every wait and loop of the door and the game
// stops once session_ending is set, and door_close tells the caller why.
void door_end_session(ExitReason why);
// Ends it without naming a reason: the one already set stands, and a lost
// carrier is named at door_close.
void door_end_session();

// The text of a prompt, from the game's table when it installed one.
const char* door_prompt_text(DoorPrompt prompt);

}  // namespace door
