// What `listen:[ADDR:]PORT` is on every system: the address it binds (its
// setting's, 127.0.0.1 unless one is given; an IPv6 one in brackets), the
// errors that name it and the lines it says on standard error while it
// waits.  The socket work is each system's (host/posix/line_listen.cpp,
// host/win32/line_listen.cpp).
#pragma once

#include <string>

namespace host {

struct ListenAddress {
  std::string shown;    // as the messages name it: "127.0.0.1", "[::1]"
  std::string numeric;  // what the system reads as a numeric address
  bool v6 = false;      // an IPv6 address (it was in brackets)
};
ListenAddress listen_address(const std::string& address);

// The error for an address that is not a numeric one of its kind.
std::string malformed_address(const ListenAddress& where);
// The error for a port that could not be listened on, and why.
std::string cannot_listen(const ListenAddress& where, int port, const std::string& why);
// The error for an end of the program (signal_end) during the wait.
std::string wait_ended(int sig);

// An address and a port as the messages show them: "127.0.0.1 2323".
std::string address_and_port(const char* address, int port);
// "tavro: COM1: waiting for a caller: telnet 127.0.0.1 2323" (`label`, the
// setting's name, may be empty), and "... caller connected from ..." once
// one is in.
void say_waiting_for_caller(const std::string& label, const std::string& where);
void say_caller_connected(const std::string& label, const std::string& from);

}  // namespace host
