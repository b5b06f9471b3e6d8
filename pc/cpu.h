// The ground floor of the PC: the interrupt flag, the 256-entry vector table,
// software interrupts and the delivery of hardware interrupts.  It knows no
// device: the machine hands it the question "which vector is pending?" and
// the pump to run at every delivery point.
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace pc {

class Cpu {
 public:
  Cpu();

  Handler getvect(std::uint8_t n) const { return vectors_[n]; }
  void setvect(std::uint8_t n, Handler h) { vectors_[n] = h; }

  bool interrupt_flag() const { return if_; }
  void set_interrupt_flag(bool on) { if_ = on; }

  // INT n: the handler in the vector table runs with the caller's registers.
  // An empty vector behaves as an IRET.
  void interrupt(std::uint8_t n, Regs& r);

  // The interrupt controller's side: returns the vector of the interrupt it
  // lets through now (and marks it in service), or -1.
  using Acknowledge = int (*)(void* ctx);
  void set_acknowledge(Acknowledge fn, void* ctx) {
    ack_ = fn;
    ack_ctx_ = ctx;
  }

  // Takes every hardware interrupt that the flag and the controller let
  // through.  The handler runs with the flag clear; the flag is restored
  // after it, as IRET restores FLAGS.
  void deliver();

  // Depth of hardware interrupt handlers now running (0 in the main flow).
  int interrupt_depth() const { return depth_; }

 private:
  Handler vectors_[256];
  bool if_ = true;
  Acknowledge ack_ = nullptr;
  void* ack_ctx_ = nullptr;
  int depth_ = 0;
};

}  // namespace pc
