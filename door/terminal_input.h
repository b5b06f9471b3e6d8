// One stream of keys from the sysop's keyboard and the caller's line, and on
// top of the single poll: waiting for a key, the line editor, stacked answers,
// the Press-Enter and More prompts and the paged display of a text file.
// The poll calls nothing above the input layer: the sysop's keys and the
// status rows' redraw are handlers the session hands over.
#pragma once

#include <cstdint>

// Keys: 0 none, 1..255 ASCII, scan code * 256 for a local extended key that
// no sysop function took.
using DoorKey = std::uint16_t;

// The shared input line, filled and upper-cased by door_input_line.
extern char input_buffer[128];
// The last token taken by door_next_answer.
extern char answer_token[128];

// Where the last key the poll returned came from.
enum KeySource {
  key_none = 0,
  key_local = 1,   // the sysop's keyboard
  key_remote = 2,  // the caller's line
};

// What the local keyboard gave at a poll.
enum KeyboardPoll {
  keyboard_none = 0,      // no key, or one a sysop function took
  keyboard_ascii = 1,
  keyboard_extended = 2,  // scan code * 256 in keyboard_last_key
};

// What the poll calls above the input layer.
struct DoorInputHandlers {
  // A local extended key (scan code * 256): true when a sysop function took it.
  bool (*extended_key)(unsigned key) = nullptr;
  // The minute's redraw of the status rows, when the timer asks for it.
  void (*status_refresh)() = nullptr;
};

struct DoorInput {
  bool tokenizing = false;
  KeySource key_source = key_none;
  bool local_ext_pending = false;
  DoorKey last_local_key = 0;
  bool remote_nul_pending = false;
  int prompt_length = 0;
  char* display_buffer = nullptr;  // 2048 bytes, handed over by door_open
  char* tokenize_next = nullptr;   // where door_next_answer goes on in input_buffer
  DoorInputHandlers handlers;      // handed over when the session's line opens
};
extern DoorInput door_input;

// Puts DoorInput, input_buffer and answer_token back to their start state
// (the display buffer stays with the session that owns it; the handlers are
// handed over again with the next line).
void door_input_reset();

DoorKey door_poll_key();
DoorKey door_poll_local_key();
DoorKey door_poll_remote_key();
KeyboardPoll keyboard_poll();
DoorKey keyboard_last_key();
DoorKey door_getkey();
bool door_key_is(DoorKey k);
// The most door_input_line takes: the whole of input_buffer.
constexpr int kInputLineMax = 127;
// An edited line of at most `max_length` characters (a prompt in a box takes
// no more than fits in it) into input_buffer, upper-cased.
void door_input_line(int max_length = kInputLineMax);
void door_edit_line(char* buffer, int max_length);
// Takes the next token of input_buffer into answer_token; false when none is left.
bool door_next_answer();
void door_press_enter();
// The caller's answer to the More prompt.
enum MoreAnswer {
  more_nonstop = 0,  // "NS": no more pauses
  more_go_on = 1,
  more_stop = 2,     // "N", or the caller's Ctrl-K
};
MoreAnswer door_more_prompt();
int door_show_file(const char* path);
// The caller's Ctrl-K, as a key or as the driver saw it.
bool door_check_abort();
void door_abort_keys_on();
void door_abort_keys_off();
