// The serial line to the caller, and the installing and removing of the
// door's interrupt hooks that every session has: the timer tick on INT 08h,
// the video and DOS hooks on INT 10h and 21h and the Ctrl-Break handler on
// INT 23h.
//
// Two drivers sit behind the comm_ operations.  With a FOSSIL driver (the
// port argument asked for one and it answered) every operation is an INT 14h
// call.  Otherwise the door drives the UART itself: uart_isr moves bytes
// between the chip and two rings, a 128-byte receive ring and a 4096-byte
// transmit ring, and applies the flow control the caller asks for: Ctrl-S
// stops output until any next byte (which is used up), Ctrl-K empties the
// ring while a file display allows it, a modem's CTS low stops the
// transmitter, and 96 unread bytes lower RTS until the door has read the
// ring down to 64.  In a local session every operation that would touch the
// line does nothing.
//
// Where the door waits on the line (a full ring, a stopped caller, the drain
// at the end) it keeps polling the keyboards, so the time limit, the idle
// limit and the sysop's keys stay alive.
#include "door/serial.h"

#include <cassert>

#include "door/session_state.h"
#include "door/interrupts.h"
#include "door/local_video.h"
#include "door/terminal_input.h"
#include "door/timer.h"

SerialPort serial_port;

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
constexpr std::uint16_t kMsr = 6;   // modem status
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
constexpr std::uint8_t kReceived = 0x04;     // also the 16550A's receive time-out
constexpr std::uint8_t kLineStatus = 0x06;
constexpr std::uint8_t kFifosOn = 0x80;      // bit 7: a 16550A's working FIFO
}  // namespace iir

namespace fcr {
constexpr std::uint8_t kEnable = 0x01;      // FIFOs on
constexpr std::uint8_t kTrigger14 = 0xC0;   // receive interrupt at 14 bytes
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

namespace msr {
constexpr std::uint8_t kCts = 0x10;  // clear to send
constexpr std::uint8_t kDsr = 0x20;  // data set ready
constexpr std::uint8_t kDcd = 0x80;  // carrier detect
}  // namespace msr

// The COM ports' usual addresses and lines.
struct ComPort {
  std::uint16_t base;
  std::uint8_t irq;
};
constexpr ComPort kComTable[4] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};

// Bytes from the caller with a meaning to the driver.
constexpr std::uint8_t kCtrlK = 0x0B;  // abort output
constexpr std::uint8_t kXoff = 0x13;   // Ctrl-S: stop output

constexpr std::uint16_t kTxLimit = kTxQueueSize - 1;  // bytes the ring holds at most
constexpr std::uint16_t kRxHighWater = 96;  // RTS down, further bytes dropped
constexpr std::uint16_t kRxLowWater = 64;   // RTS up again
constexpr std::uint16_t kFifoBurst = 15;    // bytes per transmit interrupt with a FIFO

constexpr unsigned kPauseWaitMs = 200;      // a pass of comm_puts's wait for a stopped caller
constexpr int kPauseWaitPasses = 200;       // passes when the ring is empty
constexpr unsigned kDrainWaitMs = 55;       // a wait of comm_drain (one tick)
constexpr int kDrainPasses = 5;             // passes without progress before it gives up
constexpr std::uint16_t kRawDrainWaits = 5;
// A transmitter that has not moved since the last look is given this long
// before the next: the line is full and the host has time to take it.
constexpr unsigned kStalledLineMs = 10;
// The bell waits this many looks at the line status for the transmitter;
// a line that takes nothing in that time gets no bell.
constexpr int kBellWaitPolls = 4096;

constexpr const char kHangupCommand[] = "ATH1\r";

SerialPort& sp = serial_port;

bool local() { return door_session.local_session & 1; }
bool line_open() { return !local() && (sp.port_open & 1); }

std::uint8_t in(std::uint16_t reg) { return pc::inp(static_cast<std::uint16_t>(sp.uart_base + reg)); }
void out(std::uint16_t reg, std::uint8_t v) { pc::outp(static_cast<std::uint16_t>(sp.uart_base + reg), v); }

pc::Regs fossil_call(std::uint8_t function, std::uint8_t al = 0) {
  pc::Regs r;
  r.set_ah(function);
  r.set_al(al);
  r.dx = static_cast<std::uint16_t>(door_session.port);
  pc::int86(pc::vec::kSerial, r);
  return r;
}

// The modem-control value for a running line: RTS stays down while the
// receive ring is held at its high-water mark, whoever writes MCR.
std::uint8_t running_mcr() { return sp.rx_held ? mcr::kHeld : mcr::kRunning; }

// ---- The interrupt handler's steps ----------------------------------------

void stop_sending() {
  sp.ier_value = ier::kIdle;
  out(uart::kIer, ier::kIdle);
}

void rearm_transmitter() {
  sp.ier_value = ier::kSending;
  out(uart::kIer, 0);
  out(uart::kIer, ier::kSending);
}

void receive_step() {
  if (!(in(uart::kLsr) & lsr::kDataReady)) {
    out(uart::kMcr, running_mcr());
    return;
  }
  std::uint8_t b = in(uart::kData);
  door_reset_inactivity();  // any byte from the caller is activity
  if (b == kCtrlK) {
    sp.abort_seen = 1;
    if (sp.abort_enabled) {
      stop_sending();
      comm_purge_tx();
    }
  } else {
    sp.abort_seen = 0;
    if (b == kXoff) {
      sp.tx_paused = 1;
    } else if (sp.tx_paused) {
      // Any byte, Ctrl-Q among them, resumes output and is used up.
      sp.tx_restart = 1;
      sp.tx_paused = 0;
    } else if (sp.tx_restart) {
      sp.tx_restart = 0;
      sp.tx_paused = 0;
    } else if (!sp.rx_held) {
      sp.rx_queue[sp.rx_head] = b;
      sp.rx_head = static_cast<std::uint16_t>((sp.rx_head + 1) % kRxQueueSize);
      if (++sp.rx_count >= kRxHighWater) {
        sp.rx_held = 1;
        out(uart::kMcr, mcr::kHeld);
        return;
      }
    }
    // A byte dropped while the ring is held leaves RTS down.
  }
  out(uart::kMcr, running_mcr());
}

void restart_check() {
  if (!sp.tx_restart) return;
  sp.tx_restart = 0;
  rearm_transmitter();
}

void transmit_burst() {
  if (sp.tx_paused || sp.tx_count == 0) {
    stop_sending();
    sp.tx_busy = 0;
    return;
  }
  std::uint16_t sent = 0;
  while (sent < sp.fifo_burst && sp.tx_count > 0) {
    if (comm_line_status() & 1) break;  // CTS low or the carrier gone
    out(uart::kData, sp.tx_queue[sp.tx_tail]);
    sp.tx_tail = static_cast<std::uint16_t>((sp.tx_tail + 1) % kTxQueueSize);
    --sp.tx_count;
    ++sent;
  }
  sp.tx_busy = 1;
  if (sent == sp.fifo_burst) return;  // more may follow: the interrupt stays on
  stop_sending();
  sp.tx_busy = 0;
}

void transmit_step(std::uint8_t line_status) {
  if (!(line_status & lsr::kThre) || sp.ier_value != ier::kSending) {
    receive_step();
    return;
  }
  if (!(in(uart::kMsr) & msr::kCts)) {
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
  if (!(in(uart::kMsr) & msr::kCts)) {
    stop_sending();
    receive_step();
    restart_check();
    return;
  }
  rearm_transmitter();
  if (sp.tx_paused) {
    sp.tx_paused = 0;
    sp.tx_restart = 1;
  }
  transmit_step(line_status);
}

// Kicks the transmitter when the interrupt is not armed for it.
void kick_if_idle() {
  if (!(in(uart::kIer) & ier::kThre)) rearm_transmitter();
}

bool abort_pending() { return sp.abort_enabled && sp.abort_seen; }

// ---- comm_puts's waits ----------------------------------------------------

void lost_while_sending() {
  sp.cts_low = 1;
  door_session.carrier_lost = 1;
  door_end_session();
}

// The ring refused a byte.  Waits for a stopped caller to resume (in passes
// of 200 ms, polling the keyboards) and then for the transmitter to go idle.
// False when the string is to be abandoned.
bool wait_for_room() {
  int passes = sp.tx_count ? sp.tx_count : kPauseWaitPasses;
  bool still_paused = true;
  for (int i = 0; i < passes; ++i) {
    if (door_session.session_ending) return false;
    if (abort_pending() || !sp.tx_paused) {
      still_paused = false;
      break;
    }
    pc::delay(kPauseWaitMs);
    door_key_is(0);  // the key is thrown away; the sysop's keys still work
    kick_if_idle();
  }
  if (still_paused && comm_line_status() == 3) {
    lost_while_sending();
    return false;
  }
  sp.tx_overflows = 0;
  sp.cts_low = 0;
  if (abort_pending()) return false;
  std::uint16_t last_count = sp.tx_count;
  for (;;) {
    if (idle_expired & 1) return false;
    if (comm_line_status() == 3) {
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

void uart_puts(const char* s) {
  for (const char* p = s;;) {
    if (abort_pending()) return;
    auto b = static_cast<std::uint8_t>(*p);
    if (b == 0) return;
    if (tx_enqueue(b)) {
      ++p;
      continue;
    }
    if (!wait_for_room()) return;
  }
}

// ---- Hooks ----------------------------------------------------------------

void install_hooks() {
  assert(!sp.hooks_installed && "the door's hooks are installed once");
  sp.saved_int08 = pc::getvect(pc::vec::kTimer);
  sp.saved_int10 = pc::getvect(pc::vec::kVideo);
  sp.saved_int21 = pc::getvect(pc::vec::kDos);
  sp.saved_int23 = pc::getvect(pc::vec::kBreak);
  // The tick may come between any two instructions: its saved vector must be
  // in place before the hook is.
  pc::disable();
  pc::setvect(pc::vec::kTimer, timer_tick);
  pc::enable();
  pc::setvect(pc::vec::kVideo, video_hook);
  pc::setvect(pc::vec::kDos, dos_hook);
  pc::setvect(pc::vec::kBreak, break_handler);
  sp.hooks_installed = 1;
}

void remove_hooks() {
  pc::disable();
  pc::setvect(pc::vec::kTimer, sp.saved_int08);
  pc::enable();
  pc::setvect(pc::vec::kVideo, sp.saved_int10);
  pc::setvect(pc::vec::kDos, sp.saved_int21);
  pc::setvect(pc::vec::kBreak, sp.saved_int23);
}

// Opens the UART: its interrupt vector, the registers as the BBS left them,
// the 8259's mask bit.
void install_uart_driver() {
  sp.saved_irq = pc::getvect(sp.irq_vector);
  pc::setvect(sp.irq_vector, uart_isr);
  sp.saved_lcr = in(uart::kLcr);
  sp.saved_mcr = in(uart::kMcr);
  sp.saved_pic_mask = pc::inp(pic::kMask);
  uart_reset();
  pc::outp(pic::kMask, static_cast<std::uint8_t>(pc::inp(pic::kMask) & ~sp.irq_mask_bit));
  pc::outp(pic::kCommand, pic::kEoi);
}

void remove_uart_driver() {
  sp.drain_waits = sp.tx_count ? sp.tx_count : 1;
  timer_release();
  comm_drain();
  pc::disable();
  out(uart::kIer, 0);
  in(uart::kData);
  out(uart::kLcr, sp.saved_lcr);
  // After a lost carrier RTS stays down.
  out(uart::kMcr, door_session.carrier_lost ? static_cast<std::uint8_t>(sp.saved_mcr & mcr::kHeld) : sp.saved_mcr);
  if (sp.fifo_burst != 1) {
    out(uart::kFcr, fcr::kEnable);
    out(uart::kFcr, fcr::kOff);
  }
  std::uint8_t mask = pc::inp(pic::kMask);
  mask = static_cast<std::uint8_t>((mask & ~sp.irq_mask_bit) | (sp.saved_pic_mask & sp.irq_mask_bit));
  pc::outp(pic::kMask, mask);
  pc::setvect(sp.irq_vector, sp.saved_irq);
}

}  // namespace

// ---- Opening and closing --------------------------------------------------

void comm_init(int com_number) {
  if (!local() && !sp.fossil) {
    bool have_port = true;
    if (!sp.explicit_port) {
      if (com_number >= 1 && com_number <= 4) {
        const ComPort& c = kComTable[com_number - 1];
        sp.uart_base = c.base;
        sp.irq_vector = static_cast<std::uint8_t>(pc::vec::kIrqBase + c.irq);
        sp.irq_mask_bit = static_cast<std::uint8_t>(1u << c.irq);
        sp.shown_base = c.base;
        sp.shown_irq = c.irq;
      } else {
        sp.port_open = 0;
        have_port = false;
      }
    }
    if (have_port) {
      comm_dtr_on();
      if (comm_carrier() == 0) {
        // Nobody on the line: the session ends at once.
        door_session.carrier_lost = 1;
        door_end_session();
        sp.port_open = 0;
        comm_dtr_off();
      } else {
        sp.port_open = 1;
        install_uart_driver();
      }
    }
  }
  sp.rx_held = 0;
  sp.tx_paused = 0;
  sp.tx_overflows = 0;
  sp.abort_seen = 0;
  sp.carrier_watch = 1;
  install_hooks();
}

void comm_deinit() {
  if (line_open()) {
    if (sp.fossil) {
      fossil_call(pc::fossil_fn::kDrain);
      fossil_call(static_cast<std::uint8_t>(sp.fossil_init_function + 1));
    } else {
      remove_uart_driver();
    }
  }
  sp.port_open = 0;
  if (sp.hooks_installed) remove_hooks();
  sp.hooks_installed = 0;
  pc::enable();
}

// ---- The UART -------------------------------------------------------------

void fifo_detect() {
  out(uart::kFcr, fcr::kEnable | fcr::kTrigger14);
  sp.fifo_burst = (in(uart::kIir) & iir::kFifosOn) ? kFifoBurst : 1;
}

void uart_reset() {
  out(uart::kIer, 0);
  // Whatever was pending from before the door is read away.
  in(uart::kData);
  in(uart::kMsr);
  in(uart::kLsr);
  fifo_detect();
  sp.ier_value = ier::kIdle;
  out(uart::kIer, ier::kIdle);
  out(uart::kMcr, running_mcr());
}

void uart_isr(pc::Regs&) {
  std::uint8_t id = in(uart::kIir);
  while (!(id & iir::kNonePending)) {
    std::uint8_t line_status = in(uart::kLsr);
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
        if (in(uart::kLsr) & lsr::kErrors) in(uart::kMsr);
        break;
      case iir::kModemStatus:
        modem_status_step(line_status);
        break;
    }
    in(uart::kLsr);
    id = in(uart::kIir);
  }
  // The end of interrupt goes first, then IER is written twice, so that an
  // idle transmitter raises a fresh transmitter-empty interrupt and none is
  // lost.
  pc::outp(pic::kCommand, pic::kEoi);
  out(uart::kIer, 0);
  out(uart::kIer, sp.ier_value);
}

bool tx_enqueue(std::uint8_t c) {
  if (sp.tx_count >= kTxLimit) {
    // A queued byte is never overwritten.
    ++sp.tx_overflows;
    if (!sp.tx_paused && !sp.cts_low) rearm_transmitter();
    return false;
  }
  pc::disable();
  sp.tx_queue[sp.tx_head] = c;
  sp.tx_head = static_cast<std::uint16_t>((sp.tx_head + 1) % kTxQueueSize);
  ++sp.tx_count;
  pc::enable();
  if (sp.dtr_on || !(in(uart::kIer) & ier::kThre)) rearm_transmitter();
  return true;
}

// ---- The operations -------------------------------------------------------

void comm_putc(std::uint8_t c) {
  if (!line_open()) return;
  if (sp.fossil) {
    fossil_call(pc::fossil_fn::kTransmit, c);
  } else if (comm_tx_free() != 0) {
    tx_enqueue(c);
  }
}

void comm_puts(const char* s) {
  if (!line_open()) return;
  if (sp.fossil) {
    for (const char* p = s; *p; ++p) fossil_call(pc::fossil_fn::kTransmit, static_cast<std::uint8_t>(*p));
  } else {
    uart_puts(s);
  }
  if (!sp.abort_enabled) sp.abort_seen = 0;
}

int comm_getc() {
  if (!line_open()) return 0;
  if (sp.fossil) {
    pc::Regs r = fossil_call(pc::fossil_fn::kReceive);
    door_reset_inactivity();
    return r.al();
  }
  pc::disable();
  std::uint16_t count = sp.rx_count;
  pc::enable();
  if (count == 0) return 0;
  pc::disable();
  std::uint8_t b = sp.rx_queue[sp.rx_tail];
  sp.rx_tail = static_cast<std::uint16_t>((sp.rx_tail + 1) % kRxQueueSize);
  --sp.rx_count;
  if (sp.rx_held && sp.rx_count <= kRxLowWater) {
    sp.rx_held = 0;
    out(uart::kMcr, mcr::kRunning);
  }
  pc::enable();
  return b;
}

int comm_rx_count() {
  if (!line_open()) return 0;
  if (sp.fossil) {
    pc::Regs r = fossil_call(pc::fossil_fn::kPeek);
    return static_cast<std::uint16_t>(r.ax + 1);
  }
  return sp.rx_count;
}

int comm_tx_count() { return sp.tx_count; }

int comm_tx_free() { return (sp.port_open & 1) ? kTxLimit - sp.tx_count : 0; }

void comm_purge_tx() {
  bool was = interrupts_off();
  sp.tx_count = 0;
  sp.tx_head = 0;
  sp.tx_tail = 0;
  sp.tx_busy = 0;
  interrupts_restore(was);
}

int comm_carrier() {
  if (local()) return 0;
  std::uint8_t status = sp.fossil ? fossil_call(pc::fossil_fn::kStatus).al() : in(uart::kMsr);
  return (status & msr::kDcd) ? status : 0;
}

void comm_dtr_off() {
  if (local()) return;
  if (sp.fossil) {
    fossil_call(pc::fossil_fn::kDtr, 0);
  } else {
    out(uart::kMcr, static_cast<std::uint8_t>(in(uart::kMcr) & mcr::kDropMask));
  }
  sp.dtr_on = 0;
}

void comm_dtr_on() {
  if (local()) return;
  if (sp.fossil) {
    fossil_call(pc::fossil_fn::kDtr, 1);
  } else {
    uart_reset();
  }
  sp.dtr_on = 1;
}

int comm_line_status() {
  if (!line_open()) return 0;  // no modem to ask
  std::uint8_t status;
  if (sp.fossil) {
    status = fossil_call(pc::fossil_fn::kStatus).al();
  } else {
    out(uart::kMcr, running_mcr());
    sp.dtr_on = 1;
    status = in(uart::kMsr);
  }
  sp.dsr_on = (status & msr::kDsr) ? 1 : 0;
  bool carrier = status & msr::kDcd;
  sp.dcd_on = carrier ? 1 : 0;
  if (status & msr::kCts) {
    sp.cts_low = 0;
    if (carrier) return 0;
    return sp.carrier_watch == 1 ? 3 : 0;
  }
  sp.cts_low = 1;
  return carrier ? 1 : 3;
}

int comm_drain() {
  if (sp.fossil) {
    sp.cts_low = 0;
    return 0;
  }
  int result = 0;
  int passes = 0;
start:
  if (sp.carrier_watch && door_session.carrier_lost) goto done;
poll:
  door_key_is(0);  // the key is thrown away
  if (door_session.session_ending) goto done;
  if (sp.tx_busy) {
    if (sp.tx_count == 0) goto emptied;
    if (in(uart::kMsr) & msr::kCts) {
      passes = 0;  // output is flowing
      goto start;
    }
  }
wait_pass:
  door_key_is(0);
  ++passes;
  for (int i = 0; i < sp.drain_waits; ++i) {
    pc::delay(kDrainWaitMs);
    door_key_is(0);
    if (door_session.session_ending) goto done;
    if (sp.tx_count == 0) goto emptied;
  }
  if (passes == kDrainPasses) {
    result = 1;  // gave up: shown as "FLOW"
    goto done;
  }
  goto poll;
emptied:
  // The ring is empty; done once the transmitter has taken the last byte.
  if (!(in(uart::kLsr) & lsr::kThre)) {
    // A transmitter that never empties counts against the passes as well,
    // or the close would wait on it for ever.
    if (passes < kDrainPasses) goto wait_pass;
    result = 1;
  }
done:
  sp.cts_low = result;
  return result;
}

void comm_send_raw(const char* s) {
  comm_purge_tx();
  sp.carrier_watch = 0;
  sp.drain_waits = kRawDrainWaits;
  for (const char* p = s; *p; ++p) {
    auto b = static_cast<std::uint8_t>(*p);
    if (sp.fossil) {
      fossil_call(pc::fossil_fn::kTransmit, b);
    } else {
      pc::disable();
      out(uart::kData, b);
      pc::enable();
    }
    comm_drain();
  }
}

void door_hangup() {
  if (!line_open()) return;
  comm_dtr_off();
  door_sleep(2);
  comm_dtr_on();
  door_sleep(1);
  comm_send_raw(kHangupCommand);
}

void comm_send_bell(std::uint8_t c) {
  if (sp.fossil) {
    fossil_call(pc::fossil_fn::kTransmit, c);
    return;
  }
  for (int i = 0; !(in(uart::kLsr) & lsr::kThre); ++i) {
    if ((idle_expired & 1) || i == kBellWaitPolls) return;
  }
  bool was = interrupts_off();
  out(uart::kData, c);
  interrupts_restore(was);
}
