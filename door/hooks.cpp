// Installing and removing the door's interrupt hooks, in one place.
#include "door/hooks.h"

#include <cassert>

#include "door/local_video.h"
#include "door/session_state.h"
#include "door/timer.h"

DoorHooks door_hooks;

void door_hooks_install() {
  assert(!door_hooks.installed && "the door's hooks are installed once");
  timer_state.saved_int08 = pc::getvect(pc::vec::kTimer);
  video_hooks.saved_int10 = pc::getvect(pc::vec::kVideo);
  video_hooks.saved_int21 = pc::getvect(pc::vec::kDos);
  door_hooks.saved_int23 = pc::getvect(pc::vec::kBreak);
  // The tick may come between any two instructions: its saved vector must be
  // in place before the hook is.
  pc::disable();
  pc::setvect(pc::vec::kTimer, timer_tick);
  pc::enable();
  pc::setvect(pc::vec::kVideo, video_hook);
  pc::setvect(pc::vec::kDos, dos_hook);
  pc::setvect(pc::vec::kBreak, break_handler);
  door_hooks.installed = true;
}

void door_hooks_remove() {
  if (!door_hooks.installed) return;
  pc::disable();
  pc::setvect(pc::vec::kTimer, timer_state.saved_int08);
  pc::enable();
  pc::setvect(pc::vec::kVideo, video_hooks.saved_int10);
  pc::setvect(pc::vec::kDos, video_hooks.saved_int21);
  pc::setvect(pc::vec::kBreak, door_hooks.saved_int23);
  door_hooks.installed = false;
}

void break_handler(pc::Regs&) { door_end_session(); }
