// The text drop files other BBSes write before starting a door: CALLINFO.BBS,
// DORINFO<n>.DEF, DOOR.SYS and GENERIC.SYS.  Read line by line into the
// session; nothing is written back.
#pragma once

#include <cstddef>

#include "door/door_state.h"

namespace door {

// Reads the file door_open has named and classified (the session's kind).
// Returns door_ok, door_cannot_open or door_cannot_read (cannot be read, or
// it gives no caller: no name, or for GENERIC.SYS no port line).
DoorOpenResult read_text_drop_file(const char* path);

// The same reading over bytes already in memory (what the file reader uses
// after reading at most the first 4095 bytes); for tests and fuzzing.  Fills
// the caller, line, terminal and minutes fields; the clock texts and the
// text_drop_file mark are the file reader's.
void parse_text_drop_file(const unsigned char* data, std::size_t size);

}  // namespace door
