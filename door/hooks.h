// The door's interrupt hooks, every one installed and removed here: the
// timer tick on INT 08h, the window hooks on INT 10h and INT 21h and the
// Ctrl-Break handler on INT 23h.  Every session has them, local ones too.
// Each hook keeps the vector it replaced in its own unit's record (the tick
// in timer_state, the window hooks in video_hooks, the break handler in
// door_hooks) and passes calls on to it.
#pragma once

#include "pc/pc.h"

struct DoorHooks {
  bool installed = false;
  pc::Handler saved_int23 = nullptr;
};
extern DoorHooks door_hooks;

// Installing twice is a mistake of the door's own.
void door_hooks_install();
// Puts every vector back; nothing when the hooks are not installed.
void door_hooks_remove();

// Ctrl-C or Ctrl-Break: the session closes in order; DOS neither prints nor
// ends the program.
void break_handler(pc::Regs& r);
