#include "host/posix/line_stream.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/posix/raw_terminal.h"
#include "host/real_clock.h"

namespace host {

namespace {

// At the end, output still buffered gets this long to reach a caller who is
// still there; after a signal told the program to end, only a moment: the
// BBS's next signal is not far, and a caller who has stopped reading must
// not hold the node.
constexpr int kFinalFlushMs = 2000;
constexpr int kFinalFlushAfterEndMs = 200;

std::uint64_t monotonic_ms() { return monotonic_ns() / 1'000'000; }

}  // namespace

StreamLine::StreamLine(const Setup& setup)
    : BufferedLine(setup.telnet, setup.negotiated, setup.utf8),
      in_fd_(setup.in_fd),
      out_fd_(setup.out_fd),
      owns_fds_(setup.owns_fds),
      socket_(setup.socket) {
  terminal_ = isatty(in_fd_);
}

StreamLine::~StreamLine() {
  if (carrier_ && output_pending() > 0) {
    std::uint64_t deadline = monotonic_ms() + (end_signal() ? kFinalFlushAfterEndMs : kFinalFlushMs);
    for (;;) {
      flush();
      if (!carrier_ || output_pending() == 0) break;
      std::uint64_t now = monotonic_ms();
      if (now >= deadline) break;
      pollfd p{out_fd_, POLLOUT, 0};
      poll(&p, 1, static_cast<int>(deadline - now));
    }
  }
  restore_descriptor(in_fd_);
  if (out_fd_ != in_fd_) restore_descriptor(out_fd_);
  if (owns_fds_) {
    ::close(in_fd_);
    if (out_fd_ != in_fd_) ::close(out_fd_);
  }
}

void StreamLine::read_input() {
  if (hangup_signalled()) {
    drop_carrier();
    return;
  }
  if (!read_due()) return;
  std::uint8_t chunk[kReadChunk];
  ssize_t n;
  do {
    n = ::read(in_fd_, chunk, sizeof chunk);
  } while (n < 0 && errno == EINTR);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
    drop_carrier();  // end of input, a reset, a terminal hung up
    return;
  }
  if (n < 0) return;
  if (take_input(chunk, static_cast<std::size_t>(n))) flush();
}

void StreamLine::watch_hang_up() {
  if (!socket_ && !terminal_) return;
  if (!read_due()) return;
  pollfd p{in_fd_, static_cast<short>(POLLIN | POLLRDHUP), 0};
  if (poll(&p, 1, 0) <= 0) return;
  if (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) drop_carrier();
}

void StreamLine::flush() {
  while (carrier_ && output_pending() > 0) {
    ssize_t w = socket_ ? ::send(out_fd_, output_data(), output_pending(), MSG_NOSIGNAL)
                        : ::write(out_fd_, output_data(), output_pending());
    ++write_calls_;
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      drop_carrier();  // the far side is gone (EPIPE, a reset, a hung-up terminal)
      return;
    }
    output_written(static_cast<std::size_t>(w));
    bytes_written_ += static_cast<std::uint64_t>(w);
  }
}

std::uint8_t StreamLine::modem_status() {
  // End of input shows even while the PC reads nothing.  While it can take
  // no more, what waits is left unread: a hang-up still shows on a socket
  // or a terminal, and a pipe's end comes after the bytes before it.
  if (carrier_ && rts_ && input_taken()) read_input();
  if (carrier_ && !rts_) watch_hang_up();
  if (carrier_ && hangup_signalled()) drop_carrier();
  if (!carrier_) return pc::backend::modem::kCts;  // no carrier; what is sent drains into nothing
  return modem_lines();
}

void StreamLine::set_modem_control(bool dtr, bool rts) {
  if (dtr_ && !dtr && carrier_) {
    flush();
    hang_up();
    drop_carrier();
  }
  dtr_ = dtr;
  rts_ = rts;
}

// A gone caller's descriptor reads at its end for ever, input the PC will
// not take now stays readable, and an empty output buffer has nothing to
// wait for: none of them may end the machine's sleep.
int StreamLine::wake_fd() const { return carrier_ && rts_ ? in_fd_ : -1; }

bool StreamLine::uses_terminal(int fd) const { return same_terminal(in_fd_, fd) || same_terminal(out_fd_, fd); }

namespace {

// Two descriptors on one open thing: a socket, a pipe, a device.
bool same_file(int a, int b) {
  struct stat sa, sb;
  if (a < 0 || b < 0 || fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

bool StreamLine::carries(int fd) const {
  return uses_terminal(fd) || same_file(in_fd_, fd) || same_file(out_fd_, fd);
}

int StreamLine::writable_fd() const { return carrier_ && output_pending() > 0 ? out_fd_ : -1; }

}  // namespace host
