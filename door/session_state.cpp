// The session's record, its default texts and its ending.
#include "door/session_state.h"

#include <string>

DoorSession door_session;

namespace {
// A copy, so the caller's buffer need not outlive the call. The pointer door_given_drop_path
// returns holds only until the next path is kept.
std::string given_drop_path;
}  // namespace

void door_keep_given_drop_path(const char* path) { given_drop_path = path ? path : ""; }
const char* door_given_drop_path() { return given_drop_path.c_str(); }

// In ExitReason order: exit_inactivity (2) picks the keyboard timeout text.
const char* const door_default_exit_texts[kExitTextCount] = {
    "Returning to system, Please wait...      \r\n",
    "\r\n\aCARRIER LOST!!",
    "\r\n\aAutomatic disconnect, Keyboard Timeout!",
    "\r\n\aSysop has requested your return to the board...",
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

// The reason is set before the flag, so code that sees session_ending finds it in place. A later
// call with another reason replaces it.
void door_end_session(ExitReason why) {
  door_session.exit_reason = why;
  door_session.session_ending = true;
}

void door_end_session() { door_session.session_ending = true; }

// A null prompt_texts falls back to the default table. The index is not checked, so a game's table
// needs all kDoorPromptCount entries in DoorPrompt order.
const char* door_prompt_text(DoorPrompt prompt) {
  const char* const* table = door_session.prompt_texts ? door_session.prompt_texts : door_prompt_table;
  return table[prompt];
}
