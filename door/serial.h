// The serial line to the caller: the door's own interrupt-driven driver for
// the PC's 8250/16450/16550A UART (a receive ring and a transmit ring,
// XON/XOFF and CTS/RTS flow control, Ctrl-K to abort output) and the FOSSIL
// driver on INT 14h, behind one set of comm_ operations.  comm_init and
// comm_deinit also install and remove the door's other interrupt hooks
// (timer, video, DOS, Ctrl-Break), which every session has, local ones too.
//
// The door never sets the line's speed or format: the BBS set them, and the
// line-control register is only saved at the start and put back at the end.
#pragma once

#include <cstdint>

#include "pc/pc.h"

constexpr int kRxQueueSize = 128;   // receive ring, bytes
constexpr int kTxQueueSize = 4096;  // transmit ring; at most 4095 bytes wait

struct SerialPort {
  int fossil = 0;                   // a FOSSIL driver serves the line
  std::uint16_t uart_base = 0;      // the UART's I/O base address
  std::uint8_t irq_vector = 0;      // the UART's interrupt (IRQ + 8)
  std::uint8_t irq_mask_bit = 0;    // its bit in the 8259's mask
  int explicit_port = 0;            // base and IRQ came from the port argument
  std::uint16_t shown_base = 0;     // for the sysop's port status page
  std::uint16_t shown_irq = 0;
  int port_open = 0;                // bit 0: the line is open for this session
  int hooks_installed = 0;          // INT 08h, 10h, 21h and 23h are hooked
  std::uint8_t fossil_init_function = 0x1C;  // the FOSSIL call that opened the port
  std::uint8_t ier_value = 0;       // what IER is meant to hold: 0Bh sending, 0Dh not

  std::uint8_t rx_queue[kRxQueueSize] = {};
  std::uint16_t rx_head = 0;        // the interrupt's
  std::uint16_t rx_tail = 0;        // the main flow's
  std::uint16_t rx_count = 0;
  int rx_held = 0;                  // high-water mark reached: RTS down, bytes dropped

  std::uint8_t tx_queue[kTxQueueSize] = {};
  std::uint16_t tx_head = 0;        // the main flow's
  std::uint16_t tx_tail = 0;        // the interrupt's
  std::uint16_t tx_count = 0;
  int tx_busy = 0;                  // the transmit interrupt is sending from the ring
  std::uint16_t tx_overflows = 0;   // bytes the ring refused since the last wait
  int tx_paused = 0;                // the caller sent Ctrl-S
  int tx_restart = 0;               // sending is to start again after a pause
  std::uint16_t fifo_burst = 1;     // bytes per transmit interrupt: 15 with a 16550A FIFO

  int abort_seen = 0;               // the last byte was Ctrl-K (or the FOSSIL saw ^C/^K)
  int abort_enabled = 0;            // Ctrl-K aborts output
  int carrier_watch = 1;            // a lost carrier ends the session
  int cts_low = 0;                  // CTS was low ("FLOW" on the status page)
  int dsr_on = 0;
  int dtr_on = 0;
  int dcd_on = 0;
  std::uint16_t drain_waits = 0;    // 55-ms waits per pass of comm_drain

  std::uint8_t saved_lcr = 0;
  std::uint8_t saved_mcr = 0;
  std::uint8_t saved_pic_mask = 0;
  pc::Handler saved_irq = nullptr;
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
int comm_tx_free();
void comm_purge_tx();
int comm_carrier();
void comm_dtr_off();
void comm_dtr_on();
// 0 all well, 1 CTS low with the carrier present, 3 the carrier is gone.
int comm_line_status();
// 1 when it gave up waiting for the transmit ring to empty.
int comm_drain();
void comm_send_raw(const char* s);
void door_hangup();

// The UART driver's parts, for the DOS shell's return and for tests.
void uart_reset();
void fifo_detect();
void uart_isr(pc::Regs& r);
// Queues one byte for the transmit interrupt and starts it; false when the
// ring is full and the byte was refused.
bool tx_enqueue(std::uint8_t c);
// The bell of the idle warning, straight to the transmitter.
void comm_send_bell(std::uint8_t c);
