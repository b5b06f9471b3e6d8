// The door's state root, the session's default texts and its ending.
#include "door/door_state.h"

namespace door {

// Holds the one state object the door layer shares. Ending a session only sets flags here: loops
// stop on session_ending, then door_close uses exit_reason to pick the text.
DoorState state;

// Copies the path, so door_open's upper-casing of its own buffer afterwards leaves this one as
// given; null becomes empty.
void door_keep_given_drop_path(const char* path) { state.session.given_drop_path = path ? path : ""; }
const char* door_given_drop_path() { return state.session.given_drop_path.c_str(); }

const char* const door_default_exit_texts[kExitTextCount] = {
    "Returning to system, Please wait...      \r\n", "\r\n\aCARRIER LOST!!",
    "\r\n\aAutomatic disconnect, Keyboard Timeout!", "\r\n\aSysop has requested your return to the board...",
    "\r\n\a Returning to system, time Expired!",
};

const char* const door_prompt_table[kDoorPromptCount] = {
    "<Screen Display On>",
    "Warning, Time adjusted due to upcoming event!",
    " Press (Enter) to continue: ",
    "Press (ESC) to end chat mode. Sysop chat active. ",
    "\r\nSysop chat ended. ",
    "Sysop has exited to DOS, please standby ...",
    "Sysop has returned. Thanks for waiting. ",
    " (Enter) or (Y)es, (N)o, (NS)nonstop? ",
    "More: ",
};

// The reason may not last: door_close can replace it with exit_carrier_lost when the carrier is
// gone.
void door_end_session(ExitReason why) {
  state.session.exit_reason = why;
  state.session.session_ending = true;
}

void door_end_session() { state.session.session_ending = true; }

const char* door_prompt_text(DoorPrompt prompt) {
  // A null table falls back to the defaults; an installed one needs all nine entries, as the index
  // is unchecked.
  const char* const* table = state.session.prompt_texts ? state.session.prompt_texts : door_prompt_table;
  return table[prompt];
}

}  // namespace door
