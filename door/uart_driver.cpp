// The door's own interrupt-driven driver for the PC's 8250/16450/16550A
// UART.  uart_isr moves bytes between the chip and two rings, a 128-byte
// receive ring and a 4096-byte transmit ring, and applies the flow control
// the caller asks for: Ctrl-S stops output until any next byte (which is
// used up), Ctrl-K empties the ring while a file display allows it, a
// modem's CTS low stops the transmitter, and 96 unread bytes lower RTS until
// the door has read the ring down to 64.
//
// Where the driver waits on the line (a full ring, a stopped caller, the
// drain at the end) it keeps the session alive through comm_keep_alive.
#include "door/uart_driver.h"

#include "door/door_state.h"
#include "door/interrupts.h"
#include "door/serial.h"

namespace door {

namespace {

// The 8259 interrupt controller.
namespace pic {
constexpr std::uint16_t kCommand = 0x20;  // OCW2: end of interrupt
constexpr std::uint16_t kMask = 0x21;     // OCW1: the interrupt mask register
constexpr std::uint8_t kEoi = 0x20;       // non-specific end of interrupt
}  // namespace pic

// UART registers, offsets from the base address.
namespace uart {
constexpr std::uint16_t kData = 0;  // RBR when read, THR when written
constexpr std::uint16_t kIer = 1;   // interrupt enable
constexpr std::uint16_t kIir = 2;   // interrupt identification (read)
constexpr std::uint16_t kFcr = 2;   // FIFO control (write)
constexpr std::uint16_t kLcr = 3;   // line control: divisor latch, bits, parity
constexpr std::uint16_t kMcr = 4;   // modem control
constexpr std::uint16_t kLsr = 5;   // line status
constexpr std::uint16_t kMsr = 6;   // modem status (its bits: msr, serial.h)
}  // namespace uart

namespace ier {
constexpr std::uint8_t kReceived = 0x01;     // received data (and the FIFO time-out)
constexpr std::uint8_t kThre = 0x02;         // transmitter holding register empty
constexpr std::uint8_t kLineStatus = 0x04;   // line errors and break
constexpr std::uint8_t kModemStatus = 0x08;  // a change of CTS, DSR, RI or DCD
// While sending: received data, transmitter empty, modem status.
constexpr std::uint8_t kSending = kReceived | kThre | kModemStatus;
// While not: received data, line status, modem status.
constexpr std::uint8_t kIdle = kReceived | kLineStatus | kModemStatus;
}  // namespace ier

namespace iir {
constexpr std::uint8_t kNonePending = 0x01;  // bit 0 set: no interrupt pending
constexpr std::uint8_t kCause = 0x06;        // bits 2-1: which one
constexpr std::uint8_t kModemStatus = 0x00;
constexpr std::uint8_t kThre = 0x02;
constexpr std::uint8_t kReceived = 0x04;  // also the 16550A's receive time-out
constexpr std::uint8_t kLineStatus = 0x06;
constexpr std::uint8_t kFifosOn = 0x80;  // bit 7: a 16550A's working FIFO
}  // namespace iir

namespace fcr {
constexpr std::uint8_t kEnable = 0x01;     // FIFOs on
constexpr std::uint8_t kTrigger14 = 0xC0;  // receive interrupt at 14 bytes
constexpr std::uint8_t kOff = 0x00;
}  // namespace fcr

namespace mcr {
constexpr std::uint8_t kDtr = 0x01;   // data terminal ready
constexpr std::uint8_t kRts = 0x02;   // request to send: the caller may send
constexpr std::uint8_t kOut2 = 0x08;  // gates the UART's interrupt line on a PC
constexpr std::uint8_t kRunning = kDtr | kRts | kOut2;
constexpr std::uint8_t kHeld = kDtr | kOut2;  // RTS down: the receive ring is full
// What comm_dtr_off keeps: DTR, RTS and OUT2 go down.
constexpr std::uint8_t kDropMask = static_cast<std::uint8_t>(~(kDtr | kRts | kOut2));
}  // namespace mcr

namespace lsr {
constexpr std::uint8_t kDataReady = 0x01;
constexpr std::uint8_t kErrors = 0x1E;  // overrun, parity, framing, break
constexpr std::uint8_t kThre = 0x20;    // transmitter holding register empty
}  // namespace lsr

// Bytes from the caller with a meaning to the driver.
constexpr std::uint8_t kCtrlK = 0x0B;  // abort output
constexpr std::uint8_t kXoff = 0x13;   // Ctrl-S: stop output

constexpr std::uint16_t kTxLimit = kTxQueueSize - 1;  // bytes the ring holds at most
constexpr std::uint16_t kRxHighWater = 96;            // RTS down, further bytes dropped
constexpr std::uint16_t kRxLowWater = 64;             // RTS up again

constexpr unsigned kPauseWaitMs = 200;  // a pass of the wait for a stopped caller
constexpr int kPauseWaitPasses = 200;   // passes when the ring is empty
constexpr unsigned kDrainWaitMs = 55;   // a wait of the drain (one tick)
constexpr int kDrainPasses = 5;         // passes without progress before it gives up
// A transmitter that has not moved since the last look is given this long
// before the next: the line is full and the host has time to take it.
constexpr unsigned kStalledLineMs = 10;
// The bell waits this many looks at the line status for the transmitter;
// a line that takes nothing in that time gets no bell.
constexpr int kBellWaitPolls = 4096;

SerialPort& sp = state.serial;

// The UART's registers, at the port's base address.
std::uint8_t uart_in(std::uint16_t reg) { return pc::inp(static_cast<std::uint16_t>(sp.uart_base + reg)); }
void uart_out(std::uint16_t reg, std::uint8_t v) { pc::outp(static_cast<std::uint16_t>(sp.uart_base + reg), v); }

// The modem-control value for a running line: RTS stays down while the
// receive ring is held at its high-water mark, whoever writes MCR.
std::uint8_t running_mcr() { return sp.rx_held ? mcr::kHeld : mcr::kRunning; }

// ---- The interrupt handler's steps ----------------------------------------

void stop_sending() {
  sp.ier_value = ier::kIdle;
  uart_out(uart::kIer, ier::kIdle);
}

void rearm_transmitter() {
  sp.ier_value = ier::kSending;
  uart_out(uart::kIer, 0);
  uart_out(uart::kIer, ier::kSending);
}

void receive_step() {
  if (!(uart_in(uart::kLsr) & lsr::kDataReady)) {
    uart_out(uart::kMcr, running_mcr());
    return;
  }
  std::uint8_t b = uart_in(uart::kData);
  comm_caller_active();  // any byte from the caller is activity
  if (b == kCtrlK) {
    sp.abort_seen = true;
    if (sp.abort_enabled) {
      stop_sending();
      comm_purge_tx();
    }
  } else {
    sp.abort_seen = false;
    if (b == kXoff) {
      sp.tx_paused = true;
    } else if (sp.tx_paused) {
      // Any byte, Ctrl-Q among them, resumes output and is used up.
      sp.tx_restart = true;
      sp.tx_paused = false;
    } else if (sp.tx_restart) {
      sp.tx_restart = false;
      sp.tx_paused = false;
    } else if (!sp.rx_held) {
      sp.rx_queue[sp.rx_head] = b;
      sp.rx_head = static_cast<std::uint16_t>((sp.rx_head + 1) % kRxQueueSize);
      if (++sp.rx_count >= kRxHighWater) {
        sp.rx_held = true;
        uart_out(uart::kMcr, mcr::kHeld);
        return;
      }
    }
    // A byte dropped while the ring is held leaves RTS down.
  }
  uart_out(uart::kMcr, running_mcr());
}

void restart_check() {
  if (!sp.tx_restart) return;
  sp.tx_restart = false;
  rearm_transmitter();
}

// Bytes queued to an idle transmitter go to the chip one at a time for as
// long as the line takes each at once, as bytes queued one by one would
// have gone; the first one the line leaves in the FIFO ends it, and the rest
// wait in the ring for the FIFO to drain (then in whole bursts).
void transmit_fresh() {
  if (comm_line_status() == line_ok) {
    while (sp.tx_count > 0) {
      uart_out(uart::kData, sp.tx_queue[sp.tx_tail]);
      sp.tx_tail = static_cast<std::uint16_t>((sp.tx_tail + 1) % kTxQueueSize);
      --sp.tx_count;
      if (!(uart_in(uart::kLsr) & lsr::kThre)) break;
    }
  }
  stop_sending();
  sp.tx_busy = false;
  // What the line did not take is sent when the FIFO drains.
  if (sp.tx_count > 0) rearm_transmitter();
}

void transmit_burst() {
  if (sp.tx_paused || sp.tx_count == 0) {
    stop_sending();
    sp.tx_busy = false;
    return;
  }
  if (sp.tx_fresh) {
    sp.tx_fresh = false;
    transmit_fresh();
    return;
  }
  std::uint16_t sent = 0;
  // The modem is asked once a burst: a burst fills the chip's FIFO at once.
  bool line_up = comm_line_status() == line_ok;  // not CTS low, not the carrier gone
  while (line_up && sent < sp.fifo_burst && sp.tx_count > 0) {
    uart_out(uart::kData, sp.tx_queue[sp.tx_tail]);
    sp.tx_tail = static_cast<std::uint16_t>((sp.tx_tail + 1) % kTxQueueSize);
    --sp.tx_count;
    ++sent;
  }
  sp.tx_busy = true;
  if (sent == sp.fifo_burst) return;  // more may follow: the interrupt stays on
  stop_sending();
  sp.tx_busy = false;
}

void transmit_step(std::uint8_t line_status) {
  if (!(line_status & lsr::kThre) || sp.ier_value != ier::kSending) {
    receive_step();
    return;
  }
  if (!(uart_in(uart::kMsr) & msr::kCts)) {
    stop_sending();
    receive_step();
    return;
  }
  transmit_burst();
  if (sp.tx_paused) stop_sending();
  receive_step();
  restart_check();
}

void modem_status_step(std::uint8_t line_status) {
  if (!(uart_in(uart::kMsr) & msr::kCts)) {
    stop_sending();
    receive_step();
    restart_check();
    return;
  }
  rearm_transmitter();
  if (sp.tx_paused) {
    sp.tx_paused = false;
    sp.tx_restart = true;
  }
  transmit_step(line_status);
}

// Kicks the transmitter when the interrupt is not armed for it.
void kick_if_idle() {
  if (!(uart_in(uart::kIer) & ier::kThre)) rearm_transmitter();
}

bool abort_pending() { return sp.abort_enabled && sp.abort_seen; }

// ---- Waits ----------------------------------------------------------------

void lost_while_sending() {
  sp.cts_low = true;
  state.session.carrier_lost = true;
  door_end_session();
}

// The ring refused a byte.  Waits for a stopped caller to resume (in passes
// of 200 ms, keeping the session alive) and then for the transmitter to go
// idle.  False when the string is to be abandoned.
bool wait_for_room() {
  int passes = sp.tx_count ? sp.tx_count : kPauseWaitPasses;
  bool still_paused = true;
  for (int i = 0; i < passes; ++i) {
    if (state.session.session_ending) return false;
    if (abort_pending() || !sp.tx_paused) {
      still_paused = false;
      break;
    }
    pc::delay(kPauseWaitMs);
    comm_keep_alive();
    kick_if_idle();
  }
  if (still_paused && comm_line_status() == line_no_carrier) {
    lost_while_sending();
    return false;
  }
  sp.tx_overflows = 0;
  sp.cts_low = false;
  if (abort_pending()) return false;
  std::uint16_t last_count = sp.tx_count;
  for (;;) {
    if (state.session.idle_expired) return false;
    if (comm_line_status() == line_no_carrier) {
      lost_while_sending();
      return false;
    }
    kick_if_idle();
    if (!sp.tx_busy || sp.abort_seen) break;
    if (sp.tx_count == last_count) pc::delay(kStalledLineMs);
    last_count = sp.tx_count;
  }
  // Still full: the transmitter waits on the line, which gets its time now.
  if (sp.tx_count >= kTxLimit && !sp.abort_seen) pc::delay(kStalledLineMs);
  return true;
}

// How a pass of the drain's waits ended.
enum class Pass { emptied, session_ends, timed_out };

// One pass of the drain: up to drain_waits ticks, keeping the session alive.
Pass drain_pass(int* passes) {
  comm_keep_alive();
  ++*passes;
  for (int i = 0; i < sp.drain_waits; ++i) {
    pc::delay(kDrainWaitMs);
    comm_keep_alive();
    if (state.session.session_ending) return Pass::session_ends;
    if (sp.tx_count == 0) return Pass::emptied;
  }
  return Pass::timed_out;
}

// What the drain does after a look at the ring.
enum class Drain { done, gave_up, look_again };

// Passes of waits until the ring is empty and the transmitter has taken its
// last byte.  A transmitter that never empties counts against the passes as
// well, or the close would wait on it for ever.
Drain drain_passes(bool emptied, int* passes) {
  for (;;) {
    if (emptied) {
      if (uart_in(uart::kLsr) & lsr::kThre) return Drain::done;
      if (*passes >= kDrainPasses) return Drain::gave_up;
    }
    Pass end = drain_pass(passes);
    if (end == Pass::session_ends) return Drain::done;
    if (end == Pass::timed_out) return *passes == kDrainPasses ? Drain::gave_up : Drain::look_again;
    emptied = true;
  }
}

// ---- Opening and closing --------------------------------------------------

// The UART: its interrupt vector, the registers as the BBS left them, the
// 8259's mask bit.  The vector is the line's own (not one of door/hooks.cpp's
// hooks of a service): it must be in place before the mask lets the IRQ in.
void install_isr() {
  sp.saved_irq = pc::getvect(sp.irq_vector);
  pc::setvect(sp.irq_vector, uart_isr);
  sp.saved_lcr = uart_in(uart::kLcr);
  sp.saved_mcr = uart_in(uart::kMcr);
  sp.saved_pic_mask = pc::inp(pic::kMask);
  uart_reset();
  pc::outp(pic::kMask, static_cast<std::uint8_t>(pc::inp(pic::kMask) & ~sp.irq_mask_bit));
  pc::outp(pic::kCommand, pic::kEoi);
}

void uart_open(int com_number) {
  if (!sp.explicit_port) {
    if (com_number < 1 || com_number > 4) {
      sp.port_open = false;
      return;
    }
    const ComPort& c = kComPorts[com_number - 1];
    sp.uart_base = c.base;
    sp.irq_vector = static_cast<std::uint8_t>(pc::vec::kIrqBase + c.irq);
    sp.irq_mask_bit = static_cast<std::uint8_t>(1u << c.irq);
    sp.shown_base = c.base;
    sp.shown_irq = c.irq;
  }
  comm_dtr_on();
  if (comm_carrier() == 0) {
    // Nobody on the line: the session ends at once.
    state.session.carrier_lost = true;
    door_end_session();
    sp.port_open = false;
    comm_dtr_off();
    return;
  }
  sp.port_open = true;
  install_isr();
}

void uart_close() {
  sp.drain_waits = sp.tx_count ? sp.tx_count : 1;
  sp.carrier_watch = true;
  comm_drain();
  pc::disable();
  uart_out(uart::kIer, 0);
  uart_in(uart::kData);
  uart_out(uart::kLcr, sp.saved_lcr);
  // After a lost carrier RTS stays down.
  uart_out(uart::kMcr,
           state.session.carrier_lost ? static_cast<std::uint8_t>(sp.saved_mcr & mcr::kHeld) : sp.saved_mcr);
  if (sp.fifo_burst != 1) {
    uart_out(uart::kFcr, fcr::kEnable);
    uart_out(uart::kFcr, fcr::kOff);
  }
  std::uint8_t mask = pc::inp(pic::kMask);
  mask = static_cast<std::uint8_t>((mask & ~sp.irq_mask_bit) | (sp.saved_pic_mask & sp.irq_mask_bit));
  pc::outp(pic::kMask, mask);
  pc::setvect(sp.irq_vector, sp.saved_irq);
}

// ---- The operations -------------------------------------------------------

void uart_put_byte(std::uint8_t c) {
  if (comm_tx_free() != 0) tx_enqueue(c);
}

void uart_put_string(const char* s) {
  for (const char* p = s;;) {
    if (abort_pending()) return;
    if (*p == 0) return;
    std::size_t queued = tx_enqueue_string(p);
    if (queued > 0) {
      p += queued;
      continue;
    }
    if (!wait_for_room()) return;
  }
}

int uart_get_byte() {
  pc::disable();
  std::uint16_t count = sp.rx_count;
  pc::enable();
  if (count == 0) return 0;
  pc::disable();
  std::uint8_t b = sp.rx_queue[sp.rx_tail];
  sp.rx_tail = static_cast<std::uint16_t>((sp.rx_tail + 1) % kRxQueueSize);
  --sp.rx_count;
  if (sp.rx_held && sp.rx_count <= kRxLowWater) {
    sp.rx_held = false;
    uart_out(uart::kMcr, mcr::kRunning);
  }
  pc::enable();
  return b;
}

int uart_waiting() { return sp.rx_count; }

std::uint8_t uart_modem_status() { return uart_in(uart::kMsr); }

std::uint8_t uart_line_check() {
  uart_out(uart::kMcr, running_mcr());
  sp.dtr_on = true;
  return uart_in(uart::kMsr);
}

void uart_set_dtr(bool on) {
  if (on) {
    uart_reset();
  } else {
    uart_out(uart::kMcr, static_cast<std::uint8_t>(uart_in(uart::kMcr) & mcr::kDropMask));
  }
}

bool uart_drain() {
  int passes = 0;
  bool carrier_check = true;  // skipped when a pass of waits found no progress
  Drain end = Drain::done;
  for (;;) {
    if (carrier_check && sp.carrier_watch && state.session.carrier_lost) break;
    comm_keep_alive();  // the key is thrown away
    if (state.session.session_ending) break;
    bool emptied = false;
    if (sp.tx_busy) {
      if (sp.tx_count == 0) {
        emptied = true;
      } else if (uart_in(uart::kMsr) & msr::kCts) {
        passes = 0;  // output is flowing
        carrier_check = true;
        continue;
      }
    }
    end = drain_passes(emptied, &passes);
    if (end != Drain::look_again) break;
    carrier_check = false;
  }
  bool gave_up = end == Drain::gave_up;  // shown as "FLOW"
  sp.cts_low = gave_up;
  return gave_up;
}

void uart_send_raw(std::uint8_t c) {
  pc::disable();
  uart_out(uart::kData, c);
  pc::enable();
}

void uart_send_bell(std::uint8_t c) {
  for (int i = 0; !(uart_in(uart::kLsr) & lsr::kThre); ++i) {
    if (state.session.idle_expired || i == kBellWaitPolls) return;
  }
  bool was = interrupts_off();
  uart_out(uart::kData, c);
  interrupts_restore(was);
}

// The interrupt has seen any Ctrl-K already.
bool uart_abort_check() { return sp.abort_seen; }

void uart_abort_keys(bool) {}

void uart_reclaim() {
  pc::disable();
  uart_reset();
  pc::enable();
}

}  // namespace

const CommDriver uart_driver = {
    .open = uart_open,
    .close = uart_close,
    .put_byte = uart_put_byte,
    .put_string = uart_put_string,
    .get_byte = uart_get_byte,
    .waiting = uart_waiting,
    .modem_status = uart_modem_status,
    .line_check = uart_line_check,
    .set_dtr = uart_set_dtr,
    .drain = uart_drain,
    .send_raw = uart_send_raw,
    .send_bell = uart_send_bell,
    .abort_check = uart_abort_check,
    .abort_keys = uart_abort_keys,
    .reclaim = uart_reclaim,
};

void fifo_detect() {
  uart_out(uart::kFcr, fcr::kEnable | fcr::kTrigger14);
  sp.fifo_burst = (uart_in(uart::kIir) & iir::kFifosOn) ? kFifoBurst : 1;
}

void uart_reset() {
  uart_out(uart::kIer, 0);
  // Whatever was pending from before the door is read away.
  uart_in(uart::kData);
  uart_in(uart::kMsr);
  uart_in(uart::kLsr);
  fifo_detect();
  sp.ier_value = ier::kIdle;
  uart_out(uart::kIer, ier::kIdle);
  uart_out(uart::kMcr, running_mcr());
}

void uart_isr(pc::Regs&) {
  std::uint8_t id = uart_in(uart::kIir);
  while (!(id & iir::kNonePending)) {
    std::uint8_t line_status = uart_in(uart::kLsr);
    switch (id & iir::kCause) {
      case iir::kReceived:
        receive_step();
        restart_check();
        break;
      case iir::kThre:
        transmit_step(line_status);
        break;
      case iir::kLineStatus:
        // Line errors are read away and otherwise ignored.
        if (uart_in(uart::kLsr) & lsr::kErrors) uart_in(uart::kMsr);
        break;
      case iir::kModemStatus:
        modem_status_step(line_status);
        break;
    }
    uart_in(uart::kLsr);
    id = uart_in(uart::kIir);
  }
  // The end of interrupt goes first, then IER is written twice, so that an
  // idle transmitter raises a fresh transmitter-empty interrupt and none is
  // lost.
  pc::outp(pic::kCommand, pic::kEoi);
  uart_out(uart::kIer, 0);
  uart_out(uart::kIer, sp.ier_value);
}

namespace {

// The ring refused a byte: it is full.  A queued byte is never overwritten.
void ring_full() {
  ++sp.tx_overflows;
  if (!sp.tx_paused && !sp.cts_low) rearm_transmitter();
}

// After bytes were queued: the transmitter is started once for all of them.
void start_transmitter() {
  if (sp.dtr_on || !(uart_in(uart::kIer) & ier::kThre)) rearm_transmitter();
}

}  // namespace

bool tx_enqueue(std::uint8_t c) {
  if (sp.tx_count >= kTxLimit) {
    ring_full();
    return false;
  }
  pc::disable();
  sp.tx_queue[sp.tx_head] = c;
  sp.tx_head = static_cast<std::uint16_t>((sp.tx_head + 1) % kTxQueueSize);
  ++sp.tx_count;
  pc::enable();
  start_transmitter();
  return true;
}

std::size_t tx_enqueue_string(const char* s) {
  if (sp.tx_count >= kTxLimit) {
    ring_full();
    return 0;
  }
  pc::disable();
  std::size_t room = kTxLimit - sp.tx_count;
  std::size_t n = 0;
  for (; n < room && s[n] != 0; ++n) {
    sp.tx_queue[sp.tx_head] = static_cast<std::uint8_t>(s[n]);
    sp.tx_head = static_cast<std::uint16_t>((sp.tx_head + 1) % kTxQueueSize);
  }
  bool idle = sp.tx_count == 0 && !sp.tx_busy;
  sp.tx_count = static_cast<std::uint16_t>(sp.tx_count + n);
  pc::enable();
  // The start raises the transmitter-empty interrupt at once when the chip
  // is empty; it is taken here, at the port read, with the bytes marked as
  // queued to an idle transmitter.
  sp.tx_fresh = idle;
  start_transmitter();
  uart_in(uart::kIer);
  sp.tx_fresh = false;
  return n;
}

}  // namespace door
