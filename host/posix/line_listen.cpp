// `listen:[ADDR:]PORT`: the door waits for one telnet caller on a TCP port
// of its own (127.0.0.1 unless an address is given; port 0 takes any free
// one) and serves that connection; the port is closed once the caller is in,
// so a second caller is refused by the system rather than kept waiting.
// SIGTERM, SIGINT or SIGHUP during the wait ends it: no line, and an error
// that names the signal.  Here is the socket work on POSIX; the address and
// the messages are the same on every system (host/line_listen.h).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "host/line_listen.h"
#include "host/posix/line_socket.h"
#include "host/posix/raw_terminal.h"

namespace host {

namespace {

volatile std::sig_atomic_t g_end_signal = 0;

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

const char* signal_name(int sig) {
  switch (sig) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

void signal_end(int sig) {
  if (!g_end_signal) g_end_signal = sig;
}

int end_signal() { return g_end_signal; }

std::unique_ptr<Line> make_listen_line(const std::string& address, int port, const LineOptions& options,
                                       std::string& error, const std::string& label) {
  const ListenAddress address_read = listen_address(address);
  sockaddr_storage where{};
  socklen_t where_len = 0;
  if (address_read.v6) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(where);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET6, address_read.numeric.c_str(), &v6.sin6_addr) != 1) {
      error = malformed_address(address_read);
      return nullptr;
    }
    where_len = sizeof v6;
  } else {
    auto& v4 = reinterpret_cast<sockaddr_in&>(where);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, address_read.numeric.c_str(), &v4.sin_addr) != 1) {
      error = malformed_address(address_read);
      return nullptr;
    }
    where_len = sizeof v4;
  }

  int listener = socket(where.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener < 0) {
    error = std::string("cannot make a socket: ") + std::strerror(errno);
    return nullptr;
  }
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(listener, reinterpret_cast<sockaddr*>(&where), where_len) != 0 || listen(listener, 1) != 0) {
    error = cannot_listen(address_read, port, errno == EADDRINUSE ? "the port is in use" : std::strerror(errno));
    ::close(listener);
    return nullptr;
  }
  sockaddr_storage bound{};
  socklen_t bound_len = sizeof bound;
  getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &bound_len);
  say_waiting_for_caller(label, address_text(bound));

  // The signals that end the program are held back but inside ppoll, so
  // that one coming just before the wait still ends it.
  sigset_t ends, before;
  sigemptyset(&ends);
  sigaddset(&ends, SIGTERM);
  sigaddset(&ends, SIGINT);
  sigaddset(&ends, SIGHUP);
  sigprocmask(SIG_BLOCK, &ends, &before);
  int fd = -1;
  for (;;) {
    if (int sig = end_signal()) {
      error = wait_ended(sig);
      break;
    }
    pollfd p{listener, POLLIN, 0};
    if (ppoll(&p, 1, nullptr, &before) < 0) {
      if (errno == EINTR) continue;
      error = std::string("cannot wait for a caller: ") + std::strerror(errno);
      break;
    }
    sockaddr_storage peer{};
    socklen_t peer_len = sizeof peer;
    fd = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peer_len, SOCK_CLOEXEC);
    if (fd >= 0) {
      say_caller_connected(label, address_text(peer));
      break;
    }
    // A caller who went again before being taken is no reason to stop.
    if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    error = std::string("cannot accept a caller: ") + std::strerror(errno);
    break;
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (fd < 0) {
    ::close(listener);
    return nullptr;
  }
  ::close(listener);
  make_nonblocking(fd);
  return std::make_unique<SocketLine>(socket_setup(fd, options, true));
}

}  // namespace host
