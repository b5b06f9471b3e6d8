// The door's messages for the sysop: one line each, "tavro: " and the
// text, in the host's log (pc::debug_log), which is the sysop's terminal
// once the view is gone, the BBS's log, or the system's log when standard
// error is the caller's own line and must not show them.  The run's lines
// are kept as well (the root's DoorMessages), so that the call log can hold
// them in that case.
#pragma once

#include "door/door_state.h"

namespace door {

// Tells the sysop `text` (without the "tavro: " and the line end, both
// added here).  Texts from outside in it are the caller's to make safe
// (pc::log_text); a text past kLineMax is cut.
void door_tell_sysop(const char* text);

}  // namespace door
