// One stream of keys from the sysop's keyboard and the caller's line, and on
// top of the single poll: waiting for a key, the line editor, stacked answers,
// the Press-Enter and More prompts and the paged display of a text file.
// The poll calls nothing above the input layer: the sysop's keys and the
// status rows' redraw are handlers the session hands over.
#pragma once

#include <cstdint>

#include "door/door_state.h"

namespace door {

// What the local keyboard gave at a poll.
enum KeyboardPoll {
  keyboard_none = 0,  // no key, or one a sysop function took
  keyboard_ascii = 1,
  keyboard_extended = 2,  // scan code * 256 in keyboard_last_key
};

DoorKey door_poll_key();
DoorKey door_poll_local_key();
DoorKey door_poll_remote_key();
KeyboardPoll keyboard_poll();
DoorKey keyboard_last_key();
DoorKey door_getkey();
bool door_key_is(DoorKey k);
// The most door_input_line takes: the whole of the input line.
constexpr int kInputLineMax = 127;
// An edited line of at most `max_length` characters (a prompt in a box takes
// no more than fits in it) into the input line (state.input.buffer), upper-cased.
void door_input_line(int max_length = kInputLineMax);
void door_edit_line(char* buffer, int max_length);
// Takes the next token of the input line into the answer token; false when none is left.
bool door_next_answer();
void door_press_enter();
// The caller's answer to the More prompt.
enum MoreAnswer {
  more_nonstop = 0,  // "NS": no more pauses
  more_go_on = 1,
  more_stop = 2,  // "N", or the caller's Ctrl-K
};
MoreAnswer door_more_prompt();
int door_show_file(const char* path);
// The caller's Ctrl-K, as a key or as the driver saw it.
bool door_check_abort();
void door_abort_keys_on();
void door_abort_keys_off();

}  // namespace door
