// DOOR32.SYS, the drop file that today's BBSes (on Linux and Windows) write
// for a door: eleven lines, the first two telling how the caller is
// connected (0 local, 1 serial, 2 telnet) and on which open descriptor.  A
// socket or serial descriptor becomes COM1's line through the machine's line
// service.  Nothing is written back.
#pragma once

#include <cstddef>

#include "door/door_state.h"

namespace door {

// How the caller is connected, as the file says.
namespace door32 {
constexpr int kLocal = 0;
constexpr int kSerial = 1;
constexpr int kTelnet = 2;
constexpr int kComPort = 1;  // the port a handed-over line is wired to
}  // namespace door32

// Reads the file door_open has named (a DOOR32.SYS), and for a serial or
// telnet session asks for its descriptor as COM1's line.  Returns door_ok,
// door_cannot_open (the file cannot be opened, or its descriptor cannot be
// the line: state.door32_line.refusal says why) or door_cannot_read (cannot be
// read, or an unknown comm type).
DoorOpenResult read_door32_sys(const char* path);

// The same reading over bytes in memory (at most the first 4095 are used),
// without the clock texts and without asking for the line; for tests and
// fuzzing.  Returns door_ok, or door_cannot_read for an unknown comm type.
DoorOpenResult parse_door32_sys(const unsigned char* data, std::size_t size);

}  // namespace door
