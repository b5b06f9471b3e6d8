// The door layer's one record of the session, at the bottom of door/: every
// unit reads and writes it, none calls up to the session's open and close
// for it.  Beside it the few things every unit needs with it: the ending of
// a session, the exit texts and the prompt texts.
#pragma once

#include <cstdint>

#include "door/colour.h"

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

struct DoorSession {
  // The drop file and the files kept open.
  DropKind kind = drop_none;
  bool pcboard_old_layout = false;
  bool text_drop_file = false;  // a text drop file or DOOR32.SYS was read: nothing is written back
  int drop_handle = -1;
  std::uint8_t drop_image[160] = {};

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
  bool idle_expired = false;  // the idle limit ran out
  const char* const* exit_texts = door_default_exit_texts;  // 5 texts; the game installs its own
  const char* const* prompt_texts = door_prompt_table;      // the door's 9 prompts
  int exit_color = colour_light_magenta;
  bool hangup_on_carrier_loss = false;
  const char* program_name = "";  // shown at the right end of the sysop's status row
  int status_page = 1;
  bool status_busy = false;
};

extern DoorSession door_session;

// The drop file's path as the BBS or the sysop gave it, before door_open
// upper-cases its own copy to tell the kind: the path a message names, as
// it stands on the host.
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
