// The serial line to the caller.  Until the line drivers are built, a
// session has no line: the bytes for the caller are dropped and nothing is
// received; comm_init and comm_deinit install and remove the door's
// interrupt hooks (timer, video, DOS, Ctrl-Break) in every session.
#pragma once

#include <cstdint>

#include "pc/pc.h"

struct SerialPort {
  int fossil = 0;
  std::uint16_t uart_base = 0;
  std::uint8_t irq_vector = 0;
  std::uint8_t irq_mask_bit = 0;
  int explicit_port = 0;
  std::uint16_t shown_base = 0;
  std::uint16_t shown_irq = 0;
  int port_open = 0;
  int hooks_installed = 0;
  std::uint8_t fossil_init_function = 0x1C;
  std::uint8_t ier_value = 0;
  std::uint16_t tx_count = 0;
  std::uint16_t tx_head = 0;
  std::uint16_t tx_tail = 0;
  int tx_busy = 0;
  int tx_paused = 0;
  int tx_restart = 0;
  std::uint16_t fifo_burst = 1;  // bytes per transmit interrupt: 15 with a 16550A FIFO
  int rx_held = 0;
  std::uint16_t tx_overflows = 0;
  int abort_seen = 0;
  int abort_enabled = 0;
  int carrier_watch = 1;
  int cts_low = 0;
  int dsr_on = 0;
  int dtr_on = 0;
  int dcd_on = 0;
  pc::Handler saved_int08 = nullptr;
  pc::Handler saved_int10 = nullptr;
  pc::Handler saved_int21 = nullptr;
  pc::Handler saved_int23 = nullptr;
};
extern SerialPort serial_port;

void comm_init(int com_number);
void comm_deinit();
void comm_putc(std::uint8_t c);
void comm_puts(const char* s);
int comm_getc();
int comm_rx_count();
int comm_tx_count();
int comm_carrier();
// 0 all well, 1 CTS low with the carrier present, 3 the carrier is gone;
// refreshes cts_low, dsr_on and dcd_on.
int comm_line_status();
// Re-arms the UART's interrupts and raises DTR, RTS and OUT2 (after the DOS
// shell, whose programs may have used the port).
void uart_reset();
void door_hangup();
