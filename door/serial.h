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

#include "pc/pc.h"

constexpr int kRxQueueSize = 128;         // receive ring, bytes
constexpr int kTxQueueSize = 4096;        // transmit ring; at most 4095 bytes wait
constexpr std::uint16_t kFifoBurst = 15;  // bytes per transmit interrupt with a 16550A's FIFO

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

// What the serial layer calls above it, handed over at comm_init.
struct CommHandlers {
  // While a wait on the line goes on: the keyboards are polled (and the key
  // thrown away), so the time limit, the idle limit and the sysop's keys
  // stay alive.
  void (*keep_alive)() = nullptr;
  // A byte came from the caller: the idle count starts again.
  void (*caller_active)() = nullptr;
};

// One driver of the line.  The comm_ operations have made the checks every
// driver shares (a local session, a line that is not open) before they call.
struct CommDriver {
  void (*open)(int com_number);         // the line of a session that is not local
  void (*close)();                      // the open line: drained and left as found
  void (*put_byte)(std::uint8_t c);     // dropped when it finds no room
  void (*put_string)(const char* s);    // waits for room
  int (*get_byte)();                    // 0 when nothing waits
  int (*waiting)();                     // bytes received and not yet read
  std::uint8_t (*modem_status)();       // msr bits
  std::uint8_t (*line_check)();         // msr bits, the door's modem control put back first
  void (*set_dtr)(bool on);
  bool (*drain)();                      // true when it gave up waiting for the output to go
  void (*send_raw)(std::uint8_t c);     // straight out, past the ring
  void (*send_bell)(std::uint8_t c);    // the idle warning's bell
  bool (*abort_check)();                // the caller's Ctrl-K (or the FOSSIL's ^C/^K) since the last look
  void (*abort_keys)(bool on);          // Ctrl-K checking on or off
  void (*reclaim)();                    // the port after the DOS shell, whose programs may have used it
};
extern const CommDriver uart_driver;
extern const CommDriver fossil_driver;

struct SerialPort {
  bool fossil = false;              // the port argument asked for a FOSSIL and it answered
  const CommDriver* driver = &uart_driver;  // chosen by comm_init
  CommHandlers handlers;
  std::uint16_t uart_base = 0;      // the UART's I/O base address
  std::uint8_t irq_vector = 0;      // the UART's interrupt (IRQ + 8)
  std::uint8_t irq_mask_bit = 0;    // its bit in the 8259's mask
  bool explicit_port = false;       // base and IRQ came from the port argument
  std::uint16_t shown_base = 0;     // for the sysop's port status page
  std::uint16_t shown_irq = 0;
  bool port_open = false;           // the line is open for this session
  std::uint8_t fossil_init_function = 0x1C;  // the FOSSIL call that opened the port
  std::uint8_t ier_value = 0;       // what IER is meant to hold: 0Bh sending, 0Dh not

  std::uint8_t rx_queue[kRxQueueSize] = {};
  std::uint16_t rx_head = 0;        // the interrupt's
  std::uint16_t rx_tail = 0;        // the main flow's
  std::uint16_t rx_count = 0;
  bool rx_held = false;             // high-water mark reached: RTS down, bytes dropped

  std::uint8_t tx_queue[kTxQueueSize] = {};
  std::uint16_t tx_head = 0;        // the main flow's
  std::uint16_t tx_tail = 0;        // the interrupt's
  std::uint16_t tx_count = 0;
  bool tx_busy = false;             // the transmit interrupt is sending from the ring
  std::uint16_t tx_overflows = 0;   // bytes the ring refused since the last wait
  bool tx_paused = false;           // the caller sent Ctrl-S
  bool tx_restart = false;          // sending is to start again after a pause
  std::uint16_t fifo_burst = 1;     // bytes per transmit interrupt: kFifoBurst with a 16550A FIFO

  bool abort_seen = false;          // the last byte was Ctrl-K (or the FOSSIL saw ^C/^K)
  bool abort_enabled = false;       // Ctrl-K aborts output
  bool carrier_watch = true;        // a lost carrier ends the session
  bool cts_low = false;             // CTS was low ("FLOW" on the status page)
  bool dsr_on = false;
  bool dtr_on = false;
  bool dcd_on = false;
  std::uint16_t drain_waits = 0;    // 55-ms waits per pass of comm_drain

  std::uint8_t saved_lcr = 0;
  std::uint8_t saved_mcr = 0;
  std::uint8_t saved_pic_mask = 0;
  pc::Handler saved_irq = nullptr;
};
extern SerialPort serial_port;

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
