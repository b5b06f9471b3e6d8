// `listen:[ADDR:]PORT` on Windows: the door waits on a TCP port of its own
// for one telnet caller and serves that connection.  The port is 127.0.0.1's
// unless an address is given (port 0 takes any free one), and is closed once
// the caller is in, so a second caller is refused rather than kept waiting.
// The port is the door's alone while it waits: no other program may bind it
// beside the door and take its callers.  The console's Ctrl-C, Ctrl-Break
// or closing during the wait ends it: no line, and an error that says
// which.  Here is the socket work on Winsock; the address and the messages
// are the same on every system (host/line_listen.h).
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <atomic>

#include "host/line.h"
#include "host/line_listen.h"
#include "host/win32/line_socket.h"

namespace host {

namespace {

std::atomic<int> g_end_signal{0};

// The numbers the console's events are recorded by (those of the Linux
// signals they stand for).
constexpr int kInterrupt = 2;
constexpr int kHangup = 1;

std::string address_text(const sockaddr_storage& a) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (a.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    return address_and_port(text, ntohs(v4.sin_port));
  }
  const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
  inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
  return address_and_port(text, ntohs(v6.sin6_port));
}

}  // namespace

void* end_event() {
  static HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

void signal_end(int sig) {
  int none = 0;
  g_end_signal.compare_exchange_strong(none, sig);
  SetEvent(end_event());
}

int end_signal() { return g_end_signal.load(); }

const char* signal_name(int sig) {
  switch (sig) {
    case kInterrupt:
      return "Ctrl-C or Ctrl-Break";
    case kHangup:
      return "the console's closing";
    default:
      return "the end of the program";
  }
}

std::unique_ptr<Line> make_listen_line(const std::string& address, int port, const LineOptions& options,
                                       std::string& error, const std::string& label) {
  if (!start_winsock(error)) return nullptr;
  const ListenAddress address_read = listen_address(address);
  sockaddr_storage where{};
  int where_len = 0;
  if (address_read.v6) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(where);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<u_short>(port));
    if (inet_pton(AF_INET6, address_read.numeric.c_str(), &v6.sin6_addr) != 1) {
      error = malformed_address(address_read);
      return nullptr;
    }
    where_len = sizeof v6;
  } else {
    auto& v4 = reinterpret_cast<sockaddr_in&>(where);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<u_short>(port));
    if (inet_pton(AF_INET, address_read.numeric.c_str(), &v4.sin_addr) != 1) {
      error = malformed_address(address_read);
      return nullptr;
    }
    where_len = sizeof v4;
  }

  SOCKET listener = WSASocketW(where.ss_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (listener == INVALID_SOCKET) {
    error = "cannot make a socket: " + winsock_error_text(WSAGetLastError());
    return nullptr;
  }
  BOOL one = TRUE;
  setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
  if (bind(listener, reinterpret_cast<sockaddr*>(&where), where_len) != 0 || listen(listener, 1) != 0) {
    int code = WSAGetLastError();
    error = cannot_listen(
        address_read, port,
        code == WSAEADDRINUSE || code == WSAEACCES ? "the port is in use" : winsock_error_text(code));
    closesocket(listener);
    return nullptr;
  }
  sockaddr_storage bound{};
  int bound_len = sizeof bound;
  getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &bound_len);
  say_waiting_for_caller(label, address_text(bound));

  WSAEVENT ready = WSACreateEvent();
  WSAEventSelect(listener, ready, FD_ACCEPT);
  HANDLE waits[2] = {end_event(), ready};
  SOCKET caller = INVALID_SOCKET;
  for (;;) {
    if (int sig = end_signal()) {
      error = wait_ended(sig);
      break;
    }
    sockaddr_storage peer{};
    int peer_len = sizeof peer;
    caller = accept(listener, reinterpret_cast<sockaddr*>(&peer), &peer_len);
    if (caller != INVALID_SOCKET) {
      say_caller_connected(label, address_text(peer));
      break;
    }
    // A caller who went again before being taken is no reason to stop.
    int code = WSAGetLastError();
    if (code != WSAEWOULDBLOCK && code != WSAECONNRESET) {
      error = "cannot accept a caller: " + winsock_error_text(code);
      break;
    }
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    WSAResetEvent(ready);
  }
  closesocket(listener);
  WSACloseEvent(ready);
  if (caller == INVALID_SOCKET) return nullptr;
  // The accepted socket took the listener's event selection; the line
  // makes its own.
  WSAEventSelect(caller, nullptr, 0);
  return make_owned_socket_line(caller, options);
}

}  // namespace host
