// National 16550A UART, one per COM port, modelled on its eight registers:
// RBR/THR and the divisor latch (DLAB), IER, IIR/FCR with the 16-byte FIFOs,
// LCR, MCR, LSR, MSR with its delta bits, and the scratch register.  Its far
// side is a ComLine; its interrupt output is a callback (the chip does not
// know which IRQ line or controller it drives).
//
// Where it differs from the chip: there is no bit timing.  A byte written to
// THR goes to the line at once when the line takes it, so the transmitter
// empties as fast as the line drains; when the line takes no more, the byte
// stays in the FIFO and THRE stays clear until a later poll finds room.
// Received bytes are taken from the line only when the receive FIFO has room,
// so a slow reader never overruns (only loop-back can).  The FIFO's character
// time-out needs no waiting: fewer bytes than the trigger level report the
// time-out at once.  The baud divisor and the line format are kept but change
// nothing.  OUT2 gates the interrupt output as the PC's board does.
#pragma once

#include <cstdint>
#include <functional>

#include "pc/backend/com_line.h"

namespace pc {

// Register offsets from the UART's base port.
namespace uart {
constexpr std::uint16_t kRbr = 0;    // read: receive buffer (DLAB 0)
constexpr std::uint16_t kThr = 0;    // write: transmit holding register (DLAB 0)
constexpr std::uint16_t kDll = 0;    // divisor latch, low byte (DLAB 1)
constexpr std::uint16_t kIer = 1;    // interrupt enable (DLAB 0)
constexpr std::uint16_t kDlm = 1;    // divisor latch, high byte (DLAB 1)
constexpr std::uint16_t kIir = 2;    // read: interrupt identification
constexpr std::uint16_t kFcr = 2;    // write: FIFO control
constexpr std::uint16_t kLcr = 3;    // line control
constexpr std::uint16_t kMcr = 4;    // modem control
constexpr std::uint16_t kLsr = 5;    // line status
constexpr std::uint16_t kMsr = 6;    // modem status
constexpr std::uint16_t kScr = 7;    // scratch
constexpr std::uint16_t kPorts = 8;  // I/O ports the chip decodes
}  // namespace uart

namespace ier {
constexpr std::uint8_t kRda = 0x01;   // received data available (and FIFO time-out)
constexpr std::uint8_t kThre = 0x02;  // transmitter holding register empty
constexpr std::uint8_t kRls = 0x04;   // receiver line status (errors, break)
constexpr std::uint8_t kMs = 0x08;    // modem status change
constexpr std::uint8_t kMask = 0x0F;  // bits the chip keeps
}  // namespace ier

namespace iir {
constexpr std::uint8_t kNoInterrupt = 0x01;  // bit 0 set: nothing pending
constexpr std::uint8_t kModemStatus = 0x00;  // lowest priority: MSR delta bits
constexpr std::uint8_t kThre = 0x02;         // transmitter holding register empty
constexpr std::uint8_t kRda = 0x04;          // received data at the trigger level
constexpr std::uint8_t kLineStatus = 0x06;   // highest priority: an error or break in LSR
constexpr std::uint8_t kTimeout = 0x0C;      // FIFO character time-out: data below the trigger level
constexpr std::uint8_t kFifosOn = 0xC0;      // bits 7-6: the FIFOs are enabled (16550A)
}  // namespace iir

namespace fcr {
constexpr std::uint8_t kEnable = 0x01;       // FIFOs on; the other bits count only with it
constexpr std::uint8_t kClearRx = 0x02;      // empty the receive FIFO
constexpr std::uint8_t kClearTx = 0x04;      // empty the transmit FIFO
constexpr std::uint8_t kDmaMode = 0x08;      // DMA mode 1: kept, changes nothing here
constexpr std::uint8_t kTriggerMask = 0xC0;  // receive trigger level: 1, 4, 8 or 14 bytes
constexpr int kTriggerShift = 6;
}  // namespace fcr

namespace lcr {
constexpr std::uint8_t kWordLengthMask = 0x03;  // 5 to 8 data bits
constexpr std::uint8_t kStopBits = 0x04;        // 1.5 or 2 stop bits
constexpr std::uint8_t kParityMask = 0x38;      // parity enable, even, stick
constexpr std::uint8_t kBreak = 0x40;           // force a break on the line (not passed on)
constexpr std::uint8_t kDlab = 0x80;            // offsets 0 and 1 reach the divisor latch
}  // namespace lcr

namespace mcr {
constexpr std::uint8_t kDtr = 0x01;   // data terminal ready
constexpr std::uint8_t kRts = 0x02;   // request to send
constexpr std::uint8_t kOut1 = 0x04;  // user output 1 (RI in loop-back)
constexpr std::uint8_t kOut2 = 0x08;  // user output 2: on the PC, gates the IRQ line
constexpr std::uint8_t kLoop = 0x10;  // loop-back: THR to RBR, outputs to the modem inputs
constexpr std::uint8_t kMask = 0x1F;  // bits the chip keeps
}  // namespace mcr

namespace lsr {
constexpr std::uint8_t kDr = 0x01;                       // data ready
constexpr std::uint8_t kOe = 0x02;                       // overrun: a byte arrived at a full receiver
constexpr std::uint8_t kPe = 0x04;                       // parity error (never raised: no bit errors here)
constexpr std::uint8_t kFe = 0x08;                       // framing error (never raised)
constexpr std::uint8_t kBi = 0x10;                       // break received (never raised)
constexpr std::uint8_t kThre = 0x20;                     // transmitter holding register (FIFO) empty
constexpr std::uint8_t kTemt = 0x40;                     // transmitter empty: THR and shift register
constexpr std::uint8_t kFifoError = 0x80;                // an error byte in the FIFO (never raised)
constexpr std::uint8_t kErrors = kOe | kPe | kFe | kBi;  // cleared by reading LSR
}  // namespace lsr

namespace msr {
constexpr std::uint8_t kDcts = 0x01;  // CTS changed since the last read
constexpr std::uint8_t kDdsr = 0x02;  // DSR changed since the last read
constexpr std::uint8_t kTeri = 0x04;  // RI went off since the last read
constexpr std::uint8_t kDdcd = 0x08;  // DCD changed since the last read
constexpr std::uint8_t kDeltas = 0x0F;
constexpr std::uint8_t kCts = backend::modem::kCts;  // clear to send
constexpr std::uint8_t kDsr = backend::modem::kDsr;  // data set ready
constexpr std::uint8_t kRi = backend::modem::kRi;    // ring indicator
constexpr std::uint8_t kDcd = backend::modem::kDcd;  // data carrier detect
constexpr std::uint8_t kLines = 0xF0;
}  // namespace msr

class Uart16550 {
 public:
  static constexpr int kFifoSize = 16;

  Uart16550();

  // The interrupt output; called with the new level whenever it changes.
  void set_irq_output(std::function<void(bool)> out) { irq_out_ = std::move(out); }
  bool irq_level() const { return irq_level_; }

  // The far side, or nullptr: no line (no carrier; the chip still answers and
  // what it sends goes nowhere).  The line is told DTR and RTS at once.
  void attach(backend::ComLine* line);
  backend::ComLine* line() const { return line_; }

  std::uint8_t read(std::uint16_t offset);
  void write(std::uint16_t offset, std::uint8_t value);

  // Moves bytes between the FIFOs and the line and reads the modem lines.
  // True when a byte moved or a modem line changed.
  bool poll();

  // True while the transmit FIFO holds bytes the line has not taken.
  bool output_held() const { return tx_count_ > 0; }
  // True while the receiver would take a byte from the line: its FIFO (or
  // RBR) has room and loop-back is off.
  bool receive_room() const { return !(mcr_ & mcr::kLoop) && rx_count_ < fifo_capacity(); }

  // Register values as they stand, without a read's side effects.
  std::uint8_t peek_lsr() const;
  std::uint8_t peek_msr() const { return msr_lines_ | msr_deltas_; }
  std::uint8_t mcr() const { return mcr_; }
  std::uint8_t ier() const { return ier_; }
  std::uint8_t lcr() const { return lcr_; }
  std::uint16_t divisor() const { return divisor_; }
  int rx_fifo_count() const { return rx_count_; }
  bool fifos_on() const { return fcr_ & fcr::kEnable; }

 private:
  int fifo_capacity() const { return fifos_on() ? kFifoSize : 1; }
  int rx_trigger() const;
  // What IIR reports now: the highest-priority pending interrupt.
  std::uint8_t pending_iir() const;
  // Recomputes the interrupt output from the registers; every change calls it.
  void update_irq();
  void receive_byte(std::uint8_t b);
  // Hands the transmit FIFO to the line (or back to the receiver in
  // loop-back) as far as it takes; true when a byte went.
  bool push_tx();
  // Sets MSR's upper bits from the line (or MCR in loop-back) and its deltas.
  bool update_modem_lines();
  void tell_modem_control();

  std::function<void(bool)> irq_out_;
  bool irq_level_ = false;
  backend::ComLine* line_ = nullptr;

  std::uint8_t rx_fifo_[kFifoSize] = {};
  int rx_head_ = 0;
  int rx_count_ = 0;
  std::uint8_t rbr_ = 0;  // the last byte read: what an empty receiver shows
  std::uint8_t tx_fifo_[kFifoSize] = {};
  int tx_head_ = 0;
  int tx_count_ = 0;

  std::uint8_t ier_ = 0;
  std::uint8_t fcr_ = 0;
  std::uint8_t lcr_ = 0;
  std::uint8_t mcr_ = 0;
  std::uint8_t lsr_errors_ = 0;
  std::uint8_t msr_lines_ = 0;
  std::uint8_t msr_deltas_ = 0;
  std::uint8_t scr_ = 0;
  std::uint16_t divisor_ = 0;
  bool thre_pending_ = false;  // the transmitter-empty interrupt is raised
  bool told_dtr_ = false;
  bool told_rts_ = false;
};

}  // namespace pc
