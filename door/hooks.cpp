// Installing and removing the door's interrupt hooks, in one place.
#include "door/hooks.h"

#include <cassert>

#include "door/door_state.h"
#include "door/local_video.h"
#include "door/timer.h"

namespace door {

void door_hooks_install() {
  assert(!state.hooks.installed && "the door's hooks are installed once");
  state.hooks.saved_int08 = pc::getvect(pc::vec::kTimer);
  state.hooks.saved_int10 = pc::getvect(pc::vec::kVideo);
  state.hooks.saved_int21 = pc::getvect(pc::vec::kDos);
  state.hooks.saved_int23 = pc::getvect(pc::vec::kBreak);
  // The tick may come between any two instructions: its saved vector must be
  // in place before the hook is.
  pc::disable();
  pc::setvect(pc::vec::kTimer, timer_tick);
  pc::enable();
  pc::setvect(pc::vec::kVideo, video_hook);
  pc::setvect(pc::vec::kDos, dos_hook);
  pc::setvect(pc::vec::kBreak, break_handler);
  state.hooks.installed = true;
}

void door_hooks_remove() {
  if (!state.hooks.installed) return;
  pc::disable();
  pc::setvect(pc::vec::kTimer, state.hooks.saved_int08);
  pc::enable();
  pc::setvect(pc::vec::kVideo, state.hooks.saved_int10);
  pc::setvect(pc::vec::kDos, state.hooks.saved_int21);
  pc::setvect(pc::vec::kBreak, state.hooks.saved_int23);
  state.hooks.installed = false;
}

void break_handler(pc::Regs&) { door_end_session(); }

}  // namespace door
