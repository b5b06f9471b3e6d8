// The ends of a session: the farewell screen that ends every orderly one,
// and the one close of the door session that every end goes through.
#pragma once

namespace game {

// Closes the door session once: never before door_open succeeded, never a
// second time.  A player record the session owes (a game finished and
// scored) is appended first.  It is also the program's at-exit handler.
void close_door_session();
// Closes a session that is ending (a carrier loss, a limit, the sysop) and
// ends the program; the session's own exit reason is kept.
[[noreturn]] void close_ending_session();
// The farewell; closes the door and ends the program (exit code 0).
[[noreturn]] void closing_screen();

}  // namespace game
