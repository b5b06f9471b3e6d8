// The sysop's two status rows at the bottom of the local screen.  The status
// pages are not drawn yet: a refresh only answers the timer's request, so
// that the key poll does not ask again at every pass.
#include "door/status.h"

#include "door/timer.h"

void status_clear() {}

void status_refresh() { status_refresh_due = 0; }

int sysop_key(unsigned) { return 0; }
