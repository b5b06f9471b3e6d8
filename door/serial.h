// The serial line to the caller, at the bottom of door/: one set of comm_
// operations over two drivers, the door's own interrupt-driven driver for the
// PC's 8250/16450/16550A UART (uart_driver.cpp: a receive ring and a
// transmit ring, XON/XOFF and CTS/RTS flow control, Ctrl-K to abort output)
// and the FOSSIL driver on INT 14h (fossil_driver.cpp).  comm_init chooses
// the driver once; the comm_ operations make the checks both share and hand
// the rest to it.
//
// The serial layer calls nothing above it: what it needs of the session
// while it waits on the line, and the news of a caller's byte, go through
// the handlers comm_init is given.
//
// The door never sets the line's speed or format: the BBS set them, and the
// line-control register is only saved at the start and put back at the end.
#pragma once

#include <cstdint>

#include "door/door_state.h"
#include "pc/pc.h"

namespace door {

constexpr std::uint16_t kFifoBurst = 15;  // bytes per transmit interrupt with a 16550A's FIFO

// The standard COM ports, COM1 first: the UART's base address and its IRQ.
// A port argument's UART that sits at one of these bases is that COM port's.
struct ComPort {
  std::uint16_t base;
  std::uint8_t irq;
};
constexpr ComPort kComPorts[4] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};

// Modem status bits: the UART's MSR, and AL of the FOSSIL's status call,
// which has them in the same places.
namespace msr {
constexpr std::uint8_t kCts = 0x10;  // clear to send
constexpr std::uint8_t kDsr = 0x20;  // data set ready
constexpr std::uint8_t kDcd = 0x80;  // carrier detect
}  // namespace msr

// What comm_line_status finds.
enum LineStatus {
  line_ok = 0,
  line_cts_low = 1,     // CTS low with the carrier present ("FLOW")
  line_no_carrier = 3,  // the carrier is gone
};

// Chooses the driver (the FOSSIL when the port argument found one) and, in a
// session that is not local, opens the line on COM com_number.
void comm_init(int com_number, const CommHandlers& handlers);
// Drains and closes the open line.  The interrupt flag may be left off: the
// session turns it on once its hooks are gone.
void comm_deinit();
void comm_putc(std::uint8_t c);
void comm_puts(const char* s);
int comm_getc();
int comm_rx_count();
int comm_tx_count();
int comm_tx_free();
// Throws away what waits in the transmit ring; the transmit interrupt is
// done with it.
void comm_purge_tx();
// At the close, with a modem holding output up: what waits in the ring and
// the caller's Ctrl-S are forgotten, so that nothing after waits on them.
void comm_release_output();
// The modem status (msr bits) when the carrier is there, 0 when it is not.
int comm_carrier();
void comm_dtr_off();
void comm_dtr_on();
LineStatus comm_line_status();
// True when it gave up waiting for the transmit ring to empty.
bool comm_drain();
void comm_send_raw(const char* s);
void door_hangup();
// The bell of the idle warning, straight to the transmitter.
void comm_send_bell(std::uint8_t c);
// Whether the caller has asked to abort the output (Ctrl-K) since the last
// look, and Ctrl-K checking on and off.
bool comm_abort_check();
void comm_abort_keys(bool on);
// The line after the DOS shell.
void comm_reclaim();

// For the drivers: the handlers comm_init was given.
void comm_keep_alive();
void comm_caller_active();

}  // namespace door
