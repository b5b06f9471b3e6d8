// The far side of a COM port: what a UART's pins are wired to.  The PC asks
// the line for received bytes, hands it bytes to send, reads the modem-status
// lines (DCD, CTS, DSR, RI) and sets the modem-control lines (DTR, RTS).  The
// host implements it for real lines (telnet, standard I/O, a socket, a serial
// device); the session harness implements it with a scripted caller.  The
// UART never touches a descriptor: it only calls this.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::backend {

// The modem-status lines as the upper nibble of a 16550's MSR.
namespace modem {
constexpr std::uint8_t kCts = 0x10;  // clear to send
constexpr std::uint8_t kDsr = 0x20;  // data set ready
constexpr std::uint8_t kRi = 0x40;   // ring indicator
constexpr std::uint8_t kDcd = 0x80;  // data carrier detect: the caller is there
}  // namespace modem

class ComLine {
 public:
  virtual ~ComLine() = default;

  // Up to `max` bytes the far side has sent; 0 when none is waiting.
  virtual std::size_t receive(std::uint8_t* buf, std::size_t max) = 0;

  // Takes as many of the `n` bytes as the line can hold now and returns how
  // many it took: fewer, even 0, when a slow far side has not read what went
  // before.  A byte taken is never lost while the carrier is up.
  virtual std::size_t transmit(const std::uint8_t* buf, std::size_t n) = 0;

  // Hands what transmit() gathered to the far side now.  The PC calls it
  // when it is about to wait, so output leaves in large writes.
  virtual void flush() {}

  // DCD, CTS, DSR and RI, as the modem:: bits.
  virtual std::uint8_t modem_status() = 0;

  // DTR and RTS as the UART's MCR drives them.  DTR falling hangs the line up.
  virtual void set_modem_control(bool dtr, bool rts) = 0;

  // A descriptor that becomes readable when input or a modem-line change is
  // waiting, or -1; a sleeping PC wakes on it.
  virtual int wake_fd() const { return -1; }

  // A descriptor that becomes writable when a full line can take more, or -1.
  virtual int writable_fd() const { return -1; }

  // The PC's sleep in the host has just ended, perhaps because the wake
  // descriptor became readable: what waits there is read at the next ask,
  // however soon after the last read that comes.
  virtual void woken() {}
};

}  // namespace pc::backend
