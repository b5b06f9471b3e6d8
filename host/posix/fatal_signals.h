// Putting the terminals back however the program ends.  The sysop's view and
// a caller's line on a terminal each change a terminal's modes; each gives
// this unit a function that puts them back, and every such function runs at
// exit and on each fatal signal that can be caught, before the signal goes
// on to whatever handled it before (a sanitizer's report, or the default
// action, so that the program still dies of that signal).  SIGINT, SIGTERM
// and SIGHUP are not among them: the program ends in order for those, and
// SIGPIPE is ignored.
#pragma once

namespace host {

// Runs `restore` at exit and on a fatal signal, the last registered first.
// It may use only async-signal-safe calls and must do no harm when there is
// nothing left to put back.  A function registered twice runs once.
void restore_at_end(void (*restore)());

}  // namespace host
