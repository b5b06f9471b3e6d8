// The call log: one line per run of the door for the sysop's records, when
// TAVRO_LOG (or tavro's --log) names a file.  The door's session record
// says who called, on which drop file and line, for how long and why the
// session ended; the PC's line service says what the port is wired to; the
// game adds the games finished and the best net worth among them, and the
// two ends the door does not know of: a caller refused at admission and a
// start-up that failed.
//
//   2026-12-22 21:00:01 node=1 caller="JOHN Q DOE" drop=DOOR.SYS
//   line="COM1 UART listen:2323" minutes=3 games=1 best=-14250 end="normal"
//
// (one line in the file).  A line is appended whole, in one write under the
// file's exclusive lock, so the lines of several nodes never run into each
// other.  A log that cannot be written is told once on the host's standard
// error and the session goes on as if there were none.
#pragma once

#include <cstdint>

namespace game {

// The PC's date and time now, as the log's lines and the rollover's record
// write them: "2027-01-01 00:00:03".
void date_time_text(char* out, unsigned size);
// At the program's start: the time, and nothing counted or written yet.
void call_log_start();
// A game ended and was scored with this net worth.
void call_log_game_finished(std::int32_t worth);
// Admission sends the caller back; the session's line says why.
void call_log_refuse(const char* why);
// The session's line, once the door's close has named its end.
void call_log_session_end();
// The line of a start-up that failed before the session opened, with the
// message the sysop was shown.
void call_log_startup_failure(const char* message);

}  // namespace game
