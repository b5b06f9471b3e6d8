// The top of door/: the two operations that bracket a session.  door_open
// reads the drop file, opens the line, hooks the timer and screen services
// and draws the status rows; door_close writes PCBOARD.SYS back, tells the
// caller why the session ends and lets go of the line and the hooks.
#pragma once

#include "door/door_state.h"

namespace door {

// Upper-cases drop_path in place.
DoorOpenResult door_open(char* drop_path, const char* port_arg);
void door_close();
void door_event_adjust();
// The COM port (1 to 4) the caller's line is on, or 0 for a UART of the
// port argument's that is no standard COM port.
int door_caller_com_port();
void door_minutes_from_allowance();

// The part of door_open and door_close that every session has, local ones
// too: the caller's line (comm_init, and comm_deinit with its drain), the
// door's interrupt hooks, and the handlers that let the line and the key
// poll reach the session and the sysop.  Tests of the line and the hooks
// open them alone.
void door_line_open(int com_number);
void door_line_close();

// Puts the door layer back to its state before any session (tests run many
// sessions in one process).
void door_reset_state();

}  // namespace door
