// Where the host's standard error goes: the door's messages for the sysop
// (a start-up's refusal, a record that could not be written, the wait of
// listen:) go to descriptor 2, the sysop's terminal or the BBS's log, unless
// that is the caller's own line (a BBS that runs the door on a
// pseudo-terminal, or a socket, as its standard I/O and error alike): the
// caller must never see them, so they go to the system's log (syslog, which
// journald keeps) instead, one entry a line, under the name "tavro".
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace host {

// Answers whether descriptor `fd` is the caller's line (the same terminal
// or the same open file as a line's).  Until it is set (before the lines
// are open), the terminal of a session the program leads is, as a BBS
// that starts its doors with forkpty makes it.
void set_caller_line_check(std::function<bool(int fd)> carries);
// True when standard error is the caller's line now.
bool error_output_is_callers();
// Writes to standard error, or to the system's log when that is the
// caller's line.
void write_error_output(const char* data, std::size_t n);
// One message: "tavro: " and the text, as a line.  Values from outside in
// it are the caller's to make safe (textmode/log_text.h).
void say(const std::string& text);

}  // namespace host
