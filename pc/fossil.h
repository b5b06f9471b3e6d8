// A revision-5 FOSSIL serial driver on INT 14h, resident unless the machine
// is built without it.  Port numbers in DX count from 0 (COM1).  While a port
// is active (04h or 1Ch until 05h or 1Dh) the driver owns its UART: it keeps
// the chip's interrupts off and moves bytes between the chip and rings of its
// own at every delivery point, so the program only ever sees the rings.
//
// Functions: 01h send (waiting for room), 02h receive (waiting), 03h status,
// 04h/1Ch open, 05h/1Dh close, 06h DTR, 08h wait for output to go, 0Ch peek,
// 10h Ctrl-C/Ctrl-K checking and transmitter on/off, 19h write a block (as
// many bytes as the ring takes, without waiting).  Any other function,
// and any function on a port that is not there, leaves the registers as they
// were, as an absent driver would.
//
// This driver's choices where drivers differ: no flow control is asked for,
// but a full receive ring takes nothing more from the chip, so the chip's
// full FIFO leaves the caller's bytes waiting on the line and the ring never
// overruns; with Ctrl-C/Ctrl-K checking on, either byte is kept out of the
// receive ring, noted for 10h and throws away the output not yet sent, as
// the door's own driver does with Ctrl-K.  A wait that can never end (the
// carrier gone, the transmitter stopped) gives up at once with the time-out
// bit (80h) in AH, as the BIOS serial service reports a time-out.
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace pc {

class Machine;

// The status word of 01h and 03h: line status in AH, modem status in AL.
namespace fossil_status {
constexpr std::uint16_t kInputReady = 0x0100;   // AH bit 0: a byte waits in the receive ring
constexpr std::uint16_t kOverrun = 0x0200;      // AH bit 1: the receive ring overflowed (never here)
constexpr std::uint16_t kRoom = 0x2000;         // AH bit 5: the transmit ring has room
constexpr std::uint16_t kOutputEmpty = 0x4000;  // AH bit 6: the transmit ring and the chip are empty
constexpr std::uint16_t kTimeout = 0x8000;      // AH bit 7: a wait gave up
constexpr std::uint16_t kAlwaysSet = 0x0008;    // AL bit 3: always 1
constexpr std::uint16_t kModemMask = 0x00F0;    // AL bits 4-7: CTS, DSR, RI, DCD as in MSR
constexpr std::uint16_t kDcd = 0x0080;          // AL bit 7: carrier detect
}  // namespace fossil_status

namespace fossil_break {
constexpr std::uint8_t kCheck = 0x01;       // AL bit 0: watch for Ctrl-C and Ctrl-K
constexpr std::uint8_t kStopOutput = 0x02;  // AL bit 1: the transmitter is stopped
}  // namespace fossil_break

class Fossil {
 public:
  static constexpr std::uint16_t kSignature = 0x1954;  // AX from 04h and 1Ch
  static constexpr std::uint8_t kRevision = 5;         // BH from 04h and 1Ch
  static constexpr std::uint8_t kTopFunction = 0x1D;   // BL from 04h and 1Ch
  static constexpr int kPorts = 4;
  static constexpr int kRxSize = 1024;
  static constexpr int kTxSize = 1024;

  explicit Fossil(Machine& m) : machine_(m) {}
  void int14(Regs& r);

  // Moves bytes between each active port's UART and the rings; true when
  // anything moved.  The machine runs it with its line polls.
  bool service();

  bool active(int port) const { return port >= 0 && port < kPorts && ports_[port].active; }

 private:
  struct Port {
    bool active = false;
    std::uint8_t rx[kRxSize] = {};
    int rx_head = 0, rx_count = 0;
    std::uint8_t tx[kTxSize] = {};
    int tx_head = 0, tx_count = 0;
    bool checking = false;    // Ctrl-C/Ctrl-K checking on
    bool break_seen = false;  // one came since the last 10h
    bool tx_stopped = false;
  };

  bool service_port(int port);
  // 19h: queues up to `n` bytes, each as 01h would (straight to an empty
  // chip), and returns how many the ring took.
  int write_block(int port, const std::uint8_t* bytes, int n);
  std::uint16_t status(int port);
  bool carrier(int port);
  void open(int port);
  void wait(int port);

  Machine& machine_;
  Port ports_[kPorts];
};

}  // namespace pc
