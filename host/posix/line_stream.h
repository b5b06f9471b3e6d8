// What every line on a descriptor shares (standard I/O, a socket, a serial
// device): bytes read when the PC asks for them and run through the telnet
// codec the setting asks for, Enter folded to one CR (line_enter.h), then
// the UTF-8 codec, output gathered in a bounded buffer (buffered_line.h)
// of the line's own and written in large writes when the PC flushes, and the
// carrier as the connection: end of input, a write the far side refuses, or
// SIGHUP drop it for good.  The machine asks for the descriptors to sleep on
// after every flush: the input while a caller is there and the PC can take
// more, the output only while the kernel has refused some of it.  RTS down
// is the PC's "no more now" (its receive ring is at its high-water mark):
// the descriptor is not read meanwhile, so what the caller sends waits in
// the kernel (a socket's window, a pipe, a terminal's buffer), in order,
// and none of it is lost.  Once it is down the line takes and drops what
// the door sends, so the door's own carrier watch ends the session.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/buffered_line.h"

namespace host {

class StreamLine : public BufferedLine {
 public:
  struct Setup {
    int in_fd = -1;
    int out_fd = -1;
    bool telnet = false;
    bool negotiated = false;  // telnet agreed by the BBS already: no offers, no answers
    bool utf8 = false;
    bool owns_fds = false;  // closed when the line goes (listen:), else left to the BBS
    bool socket = false;    // written with send(): a gone caller is EPIPE, never SIGPIPE
  };
  explicit StreamLine(const Setup& setup);
  ~StreamLine() override;

  void flush() override;
  std::uint8_t modem_status() override;
  void set_modem_control(bool dtr, bool rts) override;
  int wake_fd() const override;
  int writable_fd() const override;
  bool uses_terminal(int fd) const override;
  bool carries(int fd) const override;

  // What went to the far side, for the benchmarks.
  std::uint64_t write_calls() const { return write_calls_; }
  std::uint64_t bytes_written() const { return bytes_written_; }

 protected:
  // The modem-status lines while the connection is up: a serial device's
  // own, or those of a modem that is always ready.
  virtual std::uint8_t modem_lines() {
    return pc::backend::modem::kDcd | pc::backend::modem::kDsr | pc::backend::modem::kCts;
  }
  // The door dropped DTR: end the connection (a socket is shut down; a pipe
  // or a terminal is only no longer used).
  virtual void hang_up() {}

  int in_fd_;
  int out_fd_;

 private:
  void read_input() override;
  // While the PC takes no more: a caller gone from a socket or a terminal
  // drops the carrier without the waiting bytes being read.
  void watch_hang_up();

  bool owns_fds_;
  bool socket_;
  bool terminal_ = false;  // the input is a terminal: its far side closing is a hang-up
  std::uint64_t write_calls_ = 0;
  std::uint64_t bytes_written_ = 0;
};

}  // namespace host
