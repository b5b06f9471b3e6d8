// The port argument of the door's command line (PORT:F:n for a FOSSIL port,
// PORT:hhhh:i for a UART at a given base address and IRQ).
#pragma once

// Reads port_arg (nullptr when absent) into the session and the serial port.
// Returns 0, 7 (syntax error) or 8 (no FOSSIL driver answers).
int parse_port_argument(const char* port_arg);
