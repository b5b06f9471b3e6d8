// `connect:[HOST:]PORT`: the door dials out to its caller.  Some BBSes start
// a socket door by listening on a local port of their own and waiting for
// the door to connect back; the connection they accept is the caller's.
// HOST is 127.0.0.1 unless given (a name, digits, or [::1]); telnet is
// spoken unless the setting says raw.  A connection that cannot be made in
// a few seconds is an error before the session starts, as a listening port
// that cannot be had is.  Only a BBS dials a door so, and the terminal it
// runs the door on (its controlling terminal, its standard I/O) is the
// BBS's, whose output may well reach the caller: never the sysop's view.
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/posix/line_socket.h"
#include "host/posix/raw_terminal.h"

namespace host {

namespace {

// A BBS that started the door is already listening: an answer takes
// milliseconds, and one that never comes must not hold the node.
constexpr int kConnectTimeoutMs = 10'000;

std::string reason(int error) {
  if (error == ECONNREFUSED) return "nothing listens there (connection refused)";
  if (error == ETIMEDOUT) return "no answer";
  return std::strerror(error);
}

// One attempt on one address: the connected socket, or -1 and `error` set.
int connect_to(const addrinfo& a, int& error) {
  int fd = socket(a.ai_family, a.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a.ai_protocol);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (connect(fd, a.ai_addr, a.ai_addrlen) != 0 && errno != EINPROGRESS) {
    error = errno;
    ::close(fd);
    return -1;
  }
  pollfd p{fd, POLLOUT, 0};
  int ready;
  do {
    ready = poll(&p, 1, kConnectTimeoutMs);
  } while (ready < 0 && errno == EINTR);
  int result = 0;
  socklen_t len = sizeof result;
  if (ready == 0) {
    result = ETIMEDOUT;
  } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &len) != 0) {
    result = errno;
  }
  if (result != 0) {
    error = result;
    ::close(fd);
    return -1;
  }
  return fd;
}

class ConnectLine : public SocketLine {
 public:
  using SocketLine::SocketLine;
  bool uses_terminal(int fd) const override {
    if (!isatty(fd)) return false;
    if (tcgetsid(fd) != -1) return true;  // the controlling terminal
    for (int own : {0, 1, 2}) {
      if (same_terminal(fd, own)) return true;
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<Line> make_connect_line(const std::string& address, int port, const LineOptions& options,
                                        std::string& error) {
  std::string host_part = address.empty() ? "127.0.0.1" : address;
  std::string name = host_part;
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (int rc = getaddrinfo(name.c_str(), service.c_str(), &hints, &found); rc != 0) {
    error = "cannot find the address " + host_part + ": " + gai_strerror(rc);
    return nullptr;
  }
  int fd = -1;
  int last_error = ECONNREFUSED;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) fd = connect_to(*a, last_error);
  freeaddrinfo(found);
  if (fd < 0) {
    error = "cannot connect to " + host_part + " port " + std::to_string(port) + ": " + reason(last_error);
    return nullptr;
  }
  make_nonblocking(fd);
  return std::make_unique<ConnectLine>(socket_setup(fd, options, true));
}

}  // namespace host
