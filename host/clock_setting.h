// TAVRO_CLOCK, the PC's clock for a real run: the date and time the PC
// starts at, YYYY-MM-DDTHH:MM:SS, and ",fast" after it to make the door's
// pauses take no time.  The same setting on every system.
#pragma once

#include <string>

#include "pc/backend/clock.h"

namespace host {

struct ClockSetting {
  pc::backend::DateTime start;
  bool fast = false;  // pauses take no time
};

// False when `value` is not YYYY-MM-DDTHH:MM:SS[,fast] (a date that does not
// exist, a year the PC's DOS cannot hold, anything but "fast" after a comma).
bool parse_clock_setting(const std::string& value, ClockSetting& out);

}  // namespace host
