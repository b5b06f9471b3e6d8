// The door's interrupt hooks, every one installed and removed here: the
// timer tick on INT 08h, the window hooks on INT 10h and INT 21h and the
// Ctrl-Break handler on INT 23h.  Every session has them, local ones too.
// The UART's IRQ vector is the line's, not a hook of a service: the UART
// driver installs its handler as it opens the line, before the 8259 lets the
// IRQ through, and puts the vector back as it closes it.
// Each hook keeps the vector it replaced in the root's record of the hooks
// (DoorHooks, door_state.h) and passes calls on to it.
#pragma once

#include "door/door_state.h"
#include "pc/pc.h"

namespace door {

// Installing twice is a mistake of the door's own.
void door_hooks_install();
// Puts every vector back; nothing when the hooks are not installed.
void door_hooks_remove();

// Ctrl-C or Ctrl-Break: the session closes in order; DOS neither prints nor
// ends the program.
void break_handler(pc::Regs& r);

}  // namespace door
