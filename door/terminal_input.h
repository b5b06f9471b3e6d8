// One stream of keys from the sysop's keyboard and the caller's line, and on
// top of the single poll: waiting for a key, the line editor, stacked answers,
// the Press-Enter and More prompts and the paged display of a text file.
#pragma once

#include <cstdint>

// Keys: 0 none, 1..255 ASCII, scan code * 256 for a local extended key that
// no sysop function took.
using DoorKey = std::uint16_t;

// The shared input line, filled and upper-cased by door_input_line.
extern char input_buffer[128];
// The last token taken by door_next_answer.
extern char answer_token[128];

struct DoorInput {
  int tokenizing = 0;
  int key_source = 0;  // 0 none, 1 local keyboard, 2 caller
  int local_ext_pending = 0;
  DoorKey last_local_key = 0;
  int remote_nul_pending = 0;
  int prompt_length = 0;
  char* display_buffer = nullptr;  // 2048 bytes, handed over by door_open
  char* tokenize_next = nullptr;   // where door_next_answer goes on in input_buffer
};
extern DoorInput door_input;

// Puts DoorInput, input_buffer and answer_token back to their start state
// (the display buffer stays with the session that owns it).
void door_input_reset();

DoorKey door_poll_key();
DoorKey door_poll_local_key();
DoorKey door_poll_remote_key();
int keyboard_poll();
DoorKey keyboard_last_key();
DoorKey door_getkey();
int door_key_is(DoorKey k);
void door_input_line();
void door_edit_line(char* buffer, int max_length);
int door_next_answer();
void door_press_enter();
int door_more_prompt();
int door_show_file(const char* path);
int door_check_abort();
void door_abort_keys_on();
void door_abort_keys_off();
