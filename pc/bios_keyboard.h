// The keyboard BIOS (INT 16h) and its type-ahead buffer.  A PC's buffer has
// 16 words and holds 15 keys; a key arriving at a full buffer is lost (the
// real BIOS beeps).  Each key is scan code in the high byte and ASCII in the
// low byte, as INT 16h returns it.  Functions 00h/10h (wait and take), 01h/11h
// (peek: zero flag set when none, the key left in the buffer), 02h/12h (shift
// flags).  A "no key" answer to 01h counts toward the machine's idle sleep.
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace pc {

class Machine;

class BiosKeyboard {
 public:
  static constexpr int kCapacity = 15;

  explicit BiosKeyboard(Machine& m) : machine_(m) {}
  void int16(Regs& r);

  // A key from the keyboard (the host's key reader, or a test).  False when
  // the buffer is full and the key was lost.
  bool push(std::uint16_t code);
  int count() const { return count_; }
  // How many keys arrived at a full buffer.
  std::uint64_t lost() const { return lost_; }
  void set_shift_flags(std::uint8_t f) { shift_flags_ = f; }

 private:
  Machine& machine_;
  std::uint16_t buffer_[kCapacity] = {};
  int head_ = 0;
  int count_ = 0;
  std::uint8_t shift_flags_ = 0;
  std::uint64_t lost_ = 0;

  std::uint16_t take();
};

}  // namespace pc
