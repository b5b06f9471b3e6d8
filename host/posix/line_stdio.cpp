// `stdio`: the BBS runs the door with the caller on standard input and
// output.  A socket there speaks telnet (unless `raw`); a terminal goes raw
// for the session and is put back at the end; a pipe pair is used as it is.
// The sysop's view then cannot share the caller's terminal (see terminal.cpp).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/posix/line_socket.h"
#include "host/posix/raw_terminal.h"

namespace host {

std::unique_ptr<Line> make_stdio_line(const LineOptions& options, std::string& error) {
  for (int fd : {0, 1}) {
    if (fcntl(fd, F_GETFD) < 0) {
      error = fd == 0 ? "standard input is not open" : "standard output is not open";
      return nullptr;
    }
  }
  bool socket = is_connected_socket(0);
  for (int fd : {0, 1}) {
    if (isatty(fd) && !make_terminal_raw(fd)) {
      error = std::string("cannot put the terminal in raw mode: ") + std::strerror(errno);
      return nullptr;
    }
    if (!make_nonblocking(fd)) {
      error = std::strerror(errno);
      return nullptr;
    }
  }
  StreamLine::Setup setup;
  setup.in_fd = 0;
  setup.out_fd = 1;
  setup.utf8 = options.utf8;
  if (socket) {
    setup.telnet = !options.raw;
    setup.negotiated = options.negotiated;
    return std::make_unique<SocketLine>(setup);
  }
  return std::make_unique<StreamLine>(setup);
}

}  // namespace host
