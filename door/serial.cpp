// The serial line to the caller, and the installing and removing of the
// door's interrupt hooks that every session has: the timer tick on INT 08h,
// the video and DOS hooks on INT 10h and 21h and the Ctrl-Break handler on
// INT 23h.
//
// The line drivers (the UART's own interrupt-driven driver and FOSSIL) are
// not here yet, so no session has an open line: bytes for the caller are
// dropped, nothing is received and there is no carrier.  A session that is
// not local therefore runs like a local one, without a carrier loss.
#include "door/serial.h"

#include <cassert>

#include "door/door_session.h"
#include "door/local_video.h"
#include "door/timer.h"

SerialPort serial_port;

namespace {

void install_hooks() {
  assert(!serial_port.hooks_installed && "the door's hooks are installed once");
  serial_port.saved_int08 = pc::getvect(pc::vec::kTimer);
  serial_port.saved_int10 = pc::getvect(pc::vec::kVideo);
  serial_port.saved_int21 = pc::getvect(pc::vec::kDos);
  serial_port.saved_int23 = pc::getvect(pc::vec::kBreak);
  // The tick may come between any two instructions: its saved vector must be
  // in place before the hook is.
  pc::disable();
  pc::setvect(pc::vec::kTimer, timer_tick);
  pc::enable();
  pc::setvect(pc::vec::kVideo, video_hook);
  pc::setvect(pc::vec::kDos, dos_hook);
  pc::setvect(pc::vec::kBreak, break_handler);
  serial_port.hooks_installed = 1;
}

void remove_hooks() {
  pc::disable();
  pc::setvect(pc::vec::kTimer, serial_port.saved_int08);
  pc::enable();
  pc::setvect(pc::vec::kVideo, serial_port.saved_int10);
  pc::setvect(pc::vec::kDos, serial_port.saved_int21);
  pc::setvect(pc::vec::kBreak, serial_port.saved_int23);
}

}  // namespace

void comm_init(int com_number) {
  (void)com_number;  // which UART to open is the line driver's
  serial_port.port_open = 0;
  serial_port.rx_held = 0;
  serial_port.tx_paused = 0;
  serial_port.tx_overflows = 0;
  serial_port.abort_seen = 0;
  serial_port.carrier_watch = 1;
  install_hooks();
}

void comm_deinit() {
  serial_port.port_open = 0;
  if (serial_port.hooks_installed) remove_hooks();
  serial_port.hooks_installed = 0;
  pc::enable();
}

// No line is open: what the caller would get is dropped.
void comm_putc(std::uint8_t) {}
void comm_puts(const char*) {}

int comm_getc() { return 0; }

int comm_rx_count() { return 0; }

int comm_tx_count() { return serial_port.tx_count; }

int comm_carrier() { return 0; }

// No line: no modem lines to read.
int comm_line_status() { return 0; }

void uart_reset() {}

// Takes the modem off line; only an open line has one.
void door_hangup() {}
