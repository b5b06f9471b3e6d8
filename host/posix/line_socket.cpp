#include "host/posix/line_socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "host/posix/raw_terminal.h"

namespace host {

bool is_connected_socket(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0) return true;
  // A socketpair's end has an unnamed peer; only "not connected" is no line.
  return errno != ENOTCONN;
}

namespace {
StreamLine::Setup as_socket(StreamLine::Setup setup) {
  setup.socket = true;
  return setup;
}
}  // namespace

SocketLine::SocketLine(const Setup& setup) : StreamLine(as_socket(setup)) {
  // Output is gathered before it is written: each write is an answer the
  // caller waits for, so none may sit waiting for an acknowledgement.
  int one = 1;
  setsockopt(in_fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void SocketLine::hang_up() { shutdown(in_fd_, SHUT_RDWR); }

std::unique_ptr<Line> make_socket_line(int fd, const LineOptions& options, std::string& error) {
  if (fd < 0 || fcntl(fd, F_GETFD) < 0) {
    error = "descriptor " + std::to_string(fd) + " is not open";
    return nullptr;
  }
  if (!is_connected_socket(fd)) {
    error = "descriptor " + std::to_string(fd) + " is not a connected socket";
    return nullptr;
  }
  // A caller's line is a byte stream: a datagram socket (UDP, a datagram
  // pair) would lose and reorder what either side sends.
  int type = 0;
  socklen_t type_len = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_len) != 0 || type != SOCK_STREAM) {
    error = "descriptor " + std::to_string(fd) + " is not a stream socket (a datagram socket is no caller's line)";
    return nullptr;
  }
  if (!make_nonblocking(fd)) {
    error = "descriptor " + std::to_string(fd) + ": " + std::strerror(errno);
    return nullptr;
  }
  fcntl(fd, F_SETFD, FD_CLOEXEC);  // not for the sysop's DOS shell
  return std::make_unique<SocketLine>(socket_setup(fd, options, false));
}

StreamLine::Setup socket_setup(int fd, const LineOptions& options, bool owns) {
  StreamLine::Setup setup;
  setup.in_fd = setup.out_fd = fd;
  setup.telnet = !options.raw;
  setup.negotiated = options.negotiated;
  setup.utf8 = options.utf8;
  setup.owns_fds = owns;
  return setup;
}

}  // namespace host
