// `tty:DEVICE`: a serial device with a modem on it.  Its modem lines are the
// UART's: DCD, CTS, DSR and RI come from TIOCMGET, DTR and RTS go out through
// TIOCMSET; a falling DCD (or the device hanging up) is the caller gone.  The
// speed and the character format are the BBS's and are left as found; only
// the line discipline goes raw for the session.  A device without modem
// lines (a pseudo-terminal) has its carrier as long as its far side is open,
// and the door's hang-up only stops using it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/posix/line_stream.h"
#include "host/posix/raw_terminal.h"

namespace host {

namespace {

class TtyLine : public StreamLine {
 public:
  TtyLine(const Setup& setup, bool modem) : StreamLine(setup), modem_(modem) {}

  void set_modem_control(bool dtr, bool rts) override {
    if (!modem_) {
      StreamLine::set_modem_control(dtr, rts);
      return;
    }
    int up = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    int down = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    if (up) ioctl(in_fd_, TIOCMBIS, &up);
    if (down) ioctl(in_fd_, TIOCMBIC, &down);
  }

 protected:
  std::uint8_t modem_lines() override {
    if (!modem_) return StreamLine::modem_lines();
    int bits = 0;
    if (ioctl(in_fd_, TIOCMGET, &bits) != 0) return StreamLine::modem_lines();
    std::uint8_t status = 0;
    if (bits & TIOCM_CTS) status |= pc::backend::modem::kCts;
    if (bits & TIOCM_DSR) status |= pc::backend::modem::kDsr;
    if (bits & TIOCM_RNG) status |= pc::backend::modem::kRi;
    if (bits & TIOCM_CAR) {
      status |= pc::backend::modem::kDcd;
    } else {
      drop_carrier();
    }
    return status;
  }

 private:
  bool modem_;
};

std::unique_ptr<Line> tty_line(int fd, bool owns, const LineOptions& options, std::string& error) {
  if (!isatty(fd)) {
    error = "not a terminal device";
    return nullptr;
  }
  if (!make_terminal_raw(fd) || !make_nonblocking(fd)) {
    error = std::strerror(errno);
    return nullptr;
  }
  int bits = 0;
  bool modem = ioctl(fd, TIOCMGET, &bits) == 0;
  StreamLine::Setup setup;
  setup.in_fd = setup.out_fd = fd;
  setup.utf8 = options.utf8;
  setup.owns_fds = owns;
  return std::make_unique<TtyLine>(setup, modem);
}

}  // namespace

std::unique_ptr<Line> make_tty_line(const std::string& device, const LineOptions& options, std::string& error) {
  // Non-blocking: a modem line without carrier would hold the open otherwise.
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = device + ": " + (errno == ENOENT ? std::string("no such device") : std::strerror(errno));
    return nullptr;
  }
  // Another program on the same port would take half the caller's keys.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    error = device + ": in use by another program";
    ::close(fd);
    return nullptr;
  }
  auto line = tty_line(fd, true, options, error);
  if (!line) {
    error = device + ": " + error;
    ::close(fd);
  }
  return line;
}

std::unique_ptr<Line> make_tty_line_on_fd(int fd, const LineOptions& options, std::string& error) {
  if (fd < 0 || fcntl(fd, F_GETFD) < 0) {
    error = "descriptor " + std::to_string(fd) + " is not open";
    return nullptr;
  }
  auto line = tty_line(fd, false, options, error);
  if (!line) error = "descriptor " + std::to_string(fd) + ": " + error;
  return line;
}

}  // namespace host
