// The interrupt flag turned off and back to what it was, for the door's
// routines that run from the main flow and from interrupt handlers alike
// (a plain disable/enable pair would turn interrupts on inside a handler).
#pragma once

#include "pc/pc.h"

namespace door {

inline bool interrupts_off() {
  bool was = pc::interrupts_enabled();
  pc::disable();
  return was;
}

inline void interrupts_restore(bool was) {
  if (was) pc::enable();
}

}  // namespace door
