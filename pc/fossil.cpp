// The FOSSIL driver: rings in front of each open port's UART, filled and
// emptied through the chip's registers.  Its waits sleep in the host, as the
// keyboard BIOS's do, and every sleep ends at a delivery point that brings
// in the line's bytes and modem lines, so a byte or a carrier change ends a
// wait at once.
#include "pc/fossil.h"

#include "pc/machine.h"
#include "pc/uart16550.h"

namespace pc {

namespace {

constexpr std::uint8_t kCtrlC = 0x03;
constexpr std::uint8_t kCtrlK = 0x0B;
// DX = 00FFh asks only whether a driver is there; no port is opened.
constexpr std::uint16_t kNoPort = 0x00FF;
// Rounds of chip-to-ring moves per service: enough to take a whole ring
// from a line that holds that much, without letting a flood run for ever.
constexpr int kServiceRounds = Fossil::kRxSize / Uart16550::kFifoSize;

}  // namespace

bool Fossil::carrier(int port) { return machine_.com[port].peek_msr() & msr::kDcd; }

std::uint16_t Fossil::status(int port) {
  Port& p = ports_[port];
  Uart16550& u = machine_.com[port];
  std::uint16_t s = fossil_status::kAlwaysSet | (u.peek_msr() & fossil_status::kModemMask);
  if (p.rx_count > 0) s |= fossil_status::kInputReady;
  if (p.tx_count < kTxSize) s |= fossil_status::kRoom;
  if (p.tx_count == 0 && (u.peek_lsr() & lsr::kTemt)) s |= fossil_status::kOutputEmpty;
  return s;
}

bool Fossil::service_port(int port) {
  Port& p = ports_[port];
  Uart16550& u = machine_.com[port];
  bool any = false;
  for (int round = 0; round < kServiceRounds; ++round) {
    bool moved = u.poll();
    // A full ring leaves the bytes in the chip, whose full FIFO leaves the
    // rest on the line: the caller's bytes wait there, none is lost.
    while (p.rx_count < kRxSize && (u.peek_lsr() & lsr::kDr)) {
      std::uint8_t b = u.read(uart::kRbr);
      moved = true;
      if (p.checking && (b == kCtrlC || b == kCtrlK)) {
        p.break_seen = true;
        p.tx_count = 0;  // what was not yet sent is not wanted now
        continue;
      }
      p.rx[(p.rx_head + p.rx_count) % kRxSize] = b;
      ++p.rx_count;
    }
    // An empty transmitter takes a whole FIFO's worth.
    if (p.tx_count > 0 && !p.tx_stopped && (u.peek_lsr() & lsr::kThre)) {
      int burst = u.fifos_on() ? Uart16550::kFifoSize : 1;
      for (int i = 0; i < burst && p.tx_count > 0; ++i) {
        u.write(uart::kThr, p.tx[p.tx_head]);
        p.tx_head = (p.tx_head + 1) % kTxSize;
        --p.tx_count;
      }
      moved = true;
    }
    if (!moved) break;
    any = true;
    if (p.rx_count == kRxSize) break;
  }
  return any;
}

bool Fossil::service() {
  bool any = false;
  for (int port = 0; port < kPorts; ++port) {
    if (ports_[port].active && service_port(port)) any = true;
  }
  return any;
}

int Fossil::write_block(int port, const std::uint8_t* bytes, int n) {
  Port& p = ports_[port];
  Uart16550& u = machine_.com[port];
  int taken = 0;
  for (; taken < n && p.tx_count < kTxSize; ++taken) {
    p.tx[(p.tx_head + p.tx_count) % kTxSize] = bytes[taken];
    ++p.tx_count;
    // What a service after a 01h does with a lone byte: an empty chip takes
    // it at once.  A busy one leaves it to the service at the end.
    if (p.tx_count == 1 && !p.tx_stopped && (u.peek_lsr() & lsr::kThre)) {
      u.write(uart::kThr, p.tx[p.tx_head]);
      p.tx_head = (p.tx_head + 1) % kTxSize;
      --p.tx_count;
    }
  }
  service_port(port);
  return taken;
}

void Fossil::open(int port) {
  Port& p = ports_[port];
  p = Port{};
  p.active = true;
  Uart16550& u = machine_.com[port];
  // The driver polls the chip: no interrupts, FIFOs on and emptied, DTR and
  // RTS up.  The line format stays as it was.
  u.write(uart::kLcr, u.lcr() & static_cast<std::uint8_t>(~lcr::kDlab));
  u.write(uart::kIer, 0);
  u.write(uart::kFcr, fcr::kEnable | fcr::kClearRx | fcr::kClearTx | fcr::kTriggerMask);
  u.write(uart::kMcr, static_cast<std::uint8_t>((u.mcr() & mcr::kOut2) | mcr::kDtr | mcr::kRts));
  u.read(uart::kLsr);
  u.read(uart::kMsr);
  service_port(port);
}

void Fossil::wait(int port) {
  (void)port;
  machine_.sleep_until_next_event();
}

void Fossil::int14(Regs& r) {
  std::uint8_t fn = r.ah();
  if (fn == fossil_fn::kInit || fn == fossil_fn::kActivate) {
    if (r.dx == kNoPort) {
      r.ax = kSignature;
      r.bx = static_cast<std::uint16_t>((kRevision << 8) | kTopFunction);
      return;
    }
    if (r.dx >= kPorts) return;  // no such port: not answered
    machine_.take_port(r.dx);
    open(r.dx);
    r.ax = kSignature;
    r.bx = static_cast<std::uint16_t>((kRevision << 8) | kTopFunction);
    return;
  }
  if (r.dx >= kPorts) return;
  int port = r.dx;
  machine_.take_port(port);
  Port& p = ports_[port];
  Uart16550& u = machine_.com[port];
  if (p.active) service_port(port);
  switch (fn) {
    case fossil_fn::kTransmit:  // transmit with wait
      if (!p.active) return;
      while (p.tx_count == kTxSize) {
        if (!carrier(port) || p.tx_stopped) {
          r.ax = status(port) | fossil_status::kTimeout;
          return;
        }
        wait(port);
        service_port(port);
      }
      p.tx[(p.tx_head + p.tx_count) % kTxSize] = r.al();
      ++p.tx_count;
      service_port(port);
      r.ax = status(port);
      return;
    case fossil_fn::kReceive:  // receive with wait
      if (!p.active) return;
      while (p.rx_count == 0) {
        if (!carrier(port)) {
          r.ax = fossil_status::kTimeout;
          return;
        }
        wait(port);
        service_port(port);
      }
      r.ax = p.rx[p.rx_head];
      p.rx_head = (p.rx_head + 1) % kRxSize;
      --p.rx_count;
      service_port(port);  // room again: take what the line holds
      return;
    case fossil_fn::kWriteBlock:  // write a block, no waiting
      if (!p.active) return;
      r.ax = static_cast<std::uint16_t>(write_block(port, static_cast<const std::uint8_t*>(r.extra), r.cx));
      return;
    case fossil_fn::kStatus:  // request status
      u.poll();
      r.ax = status(port);
      return;
    case fossil_fn::kDeinit:
    case fossil_fn::kDeactivate:
      p.active = false;
      return;
    case fossil_fn::kDtr: {  // raise or lower DTR
      std::uint8_t m = u.mcr();
      u.write(uart::kMcr,
              r.al() ? static_cast<std::uint8_t>(m | mcr::kDtr) : static_cast<std::uint8_t>(m & ~mcr::kDtr));
      return;
    }
    case fossil_fn::kDrain:  // flush output: wait until it has all gone
      if (!p.active) return;
      while (!(status(port) & fossil_status::kOutputEmpty) && carrier(port) && !p.tx_stopped) {
        wait(port);
        service_port(port);
      }
      return;
    case fossil_fn::kPeek:  // non-destructive read-ahead
      r.ax = p.active && p.rx_count > 0 ? p.rx[p.rx_head] : 0xFFFF;
      return;
    case fossil_fn::kBreakCheck:  // Ctrl-C/Ctrl-K checking, transmitter on/off
      p.checking = r.al() & fossil_break::kCheck;
      p.tx_stopped = r.al() & fossil_break::kStopOutput;
      r.ax = p.break_seen ? 1 : 0;
      p.break_seen = false;
      if (!p.tx_stopped) service_port(port);
      return;
    default:
      return;  // not supported: nothing changes
  }
}

}  // namespace pc
