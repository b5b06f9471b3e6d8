// A caller's TCP connection on Windows (handed over by the BBS, accepted
// by listen: or dialled by connect:): telnet unless the setting says raw,
// Enter folded, UTF-8 if asked, output gathered in a bounded buffer and
// sent when the PC flushes, and the carrier as the connection.  The host's
// one wait sleeps on the socket's event (FD_READ, FD_WRITE, FD_CLOSE), so
// a prompt costs no CPU.  RTS down leaves what the caller sends unread in
// the socket's window, in order; a hang-up still shows meanwhile.
#pragma once

#include <winsock2.h>

#include <memory>
#include <string>

#include "host/line.h"

namespace host {

// Winsock, started once for the process; false and `error` when it cannot be.
bool start_winsock(std::string& error);

// The line on `sock`, a socket of the door's own: the line closes it at
// its end.
std::unique_ptr<Line> make_owned_socket_line(SOCKET sock, const LineOptions& options);

// Set once the console asked the program to end (signal_end): a wait
// before the session (listen:'s, connect:'s) waits on it too.
void* end_event();

// A Winsock error code as words.
std::string winsock_error_text(int code);

}  // namespace host
