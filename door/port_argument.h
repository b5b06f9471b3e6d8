// The port argument of the door's command line (PORT:F:n for a FOSSIL port,
// PORT:hhhh:i for a UART at a given base address and IRQ).
#pragma once

#include "door/door_state.h"

namespace door {

// Reads port_arg (nullptr when absent) into the session and the serial port.
// Returns door_ok, door_port_syntax or door_no_fossil (no FOSSIL driver
// answers).
DoorOpenResult parse_port_argument(const char* port_arg);

// True when the argument holds the word PORT where the parse looks for it
// (any case, in its first 15 characters).  One without it is no port
// argument at all: the parse would pass it over.
bool is_port_argument(const char* port_arg);

}  // namespace door
