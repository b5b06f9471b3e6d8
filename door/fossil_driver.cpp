// The FOSSIL driver behind the comm_ operations: the port argument asked for
// one and it answered (it opened the port then), so every operation is an
// INT 14h call on the session's port.  The FOSSIL keeps its own buffers and
// flow control; the door's rings stay empty.
#include <cstring>

#include "door/door_state.h"
#include "door/serial.h"

namespace door {

namespace {

// Function 10h: Ctrl-C/Ctrl-K checking and transmitter stop.
namespace break_check {
constexpr std::uint8_t kOff = 0x00;           // checking off, transmitter running
constexpr std::uint8_t kOn = 0x01;            // bit 0: ^C/^K checking on
constexpr std::uint8_t kStopTransmit = 0x02;  // bit 1: transmitter stopped
constexpr std::uint16_t kSeen = 1;            // AX answer: ^C or ^K since the last call
}  // namespace break_check

SerialPort& sp = state.serial;

pc::Regs fossil_call(std::uint8_t function, std::uint8_t al = 0) {
  pc::Regs r;
  r.set_ah(function);
  r.set_al(al);
  r.dx = static_cast<std::uint16_t>(state.session.port);
  pc::int86(pc::vec::kSerial, r);
  return r;
}

void transmit(std::uint8_t c) { fossil_call(pc::fossil_fn::kTransmit, c); }

void fossil_open(int) {}

void fossil_close() {
  fossil_call(pc::fossil_fn::kDrain);
  // The call after the one that opened the port closes it (1Dh, or 05h).
  fossil_call(static_cast<std::uint8_t>(sp.fossil_init_function + 1));
}

// Bytes a block write hands over at most; an answer above it is a FOSSIL
// without 19h, which leaves AX as it was (19xxh).
constexpr std::size_t kBlockMax = 0x1000;

void fossil_put_string(const char* s) {
  for (const char* p = s; *p;) {
    std::size_t n = std::strlen(p);
    pc::Regs r;
    r.set_ah(pc::fossil_fn::kWriteBlock);
    r.cx = static_cast<std::uint16_t>(n < kBlockMax ? n : kBlockMax);
    r.dx = static_cast<std::uint16_t>(state.session.port);
    r.extra = const_cast<char*>(p);
    pc::int86(pc::vec::kSerial, r);
    if (r.ax == 0 || r.ax > r.cx) {
      // The ring is full (01h waits for room) or the driver has no 19h.
      transmit(static_cast<std::uint8_t>(*p++));
      continue;
    }
    p += r.ax;
  }
}

int fossil_get_byte() {
  pc::Regs r = fossil_call(pc::fossil_fn::kReceive);
  comm_caller_active();
  return r.al();
}

int fossil_waiting() {
  pc::Regs r = fossil_call(pc::fossil_fn::kPeek);
  return static_cast<std::uint16_t>(r.ax + 1);  // FFFFh (none) counts as 0
}

std::uint8_t fossil_modem_status() { return fossil_call(pc::fossil_fn::kStatus).al(); }

void fossil_set_dtr(bool on) { fossil_call(pc::fossil_fn::kDtr, on ? 1 : 0); }

// The FOSSIL drains its own buffer at the close.
bool fossil_drain() {
  sp.cts_low = false;
  return false;
}

// Asking also ends the driver's checking.
bool fossil_abort_check() {
  pc::Regs r = fossil_call(pc::fossil_fn::kBreakCheck, break_check::kOff);
  sp.abort_seen = r.ax == break_check::kSeen;
  if (sp.abort_seen) fossil_call(pc::fossil_fn::kBreakCheck, break_check::kStopTransmit);
  return sp.abort_seen;
}

void fossil_abort_keys(bool on) {
  fossil_call(pc::fossil_fn::kBreakCheck, on ? break_check::kOn : break_check::kOff);
}

void fossil_reclaim() {}

}  // namespace

const CommDriver fossil_driver = {
    .open = fossil_open,
    .close = fossil_close,
    .put_byte = transmit,
    .put_string = fossil_put_string,
    .get_byte = fossil_get_byte,
    .waiting = fossil_waiting,
    .modem_status = fossil_modem_status,
    .line_check = fossil_modem_status,
    .set_dtr = fossil_set_dtr,
    .drain = fossil_drain,
    .send_raw = transmit,
    .send_bell = transmit,
    .abort_check = fossil_abort_check,
    .abort_keys = fossil_abort_keys,
    .reclaim = fossil_reclaim,
};

}  // namespace door
