// The port argument of the door's command line.  Not read yet: every session
// takes its port from the drop file.
#include "door/port_argument.h"

int parse_port_argument(const char*) { return 0; }
