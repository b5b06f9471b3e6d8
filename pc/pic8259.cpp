/*
 * Turns edges on eight interrupt lines into vectors, one at a time by priority. A rising edge
 * latches a request in irr_, acknowledge moves the winner to isr_, and an end-of-interrupt command
 * clears it there. Until then that level holds back itself and everything below it.
 */
#include "pc/pic8259.h"

namespace pc {

std::uint8_t Pic8259::read(std::uint16_t offset) {
  if (offset == pic::kData) return imr_;
  return read_isr_ ? isr_ : irr_;
}

void Pic8259::write(std::uint16_t offset, std::uint8_t value) {
  if (offset == pic::kCommand) {
    if (value & icw1::kInit) {
      // lines_ is kept, so an input already high must fall and rise again before it requests.
      imr_ = 0;
      isr_ = 0;
      irr_ = 0;
      read_isr_ = false;
      need_icw3_ = !(value & icw1::kSingle);
      need_icw4_ = value & icw1::kIc4;
      init_step_ = 2;
      return;
    }
    if ((value & ocw2::kSelect) == 0) {
      if (value & ocw2::kEoi) {
        if (value & ocw2::kSpecific) {
          isr_ &= static_cast<std::uint8_t>(~(1u << (value & ocw2::kLevelMask)));
        } else {
          // With no level given, the highest-priority one in service ends: isr_ 0x18 becomes 0x10.
          for (int level = 0; level < 8; ++level) {
            if (isr_ & (1u << level)) {
              isr_ &= static_cast<std::uint8_t>(~(1u << level));
              break;
            }
          }
        }
      }
      return;
    }
    if ((value & ocw3::kTypeMask) == ocw3::kSelect) {
      if (value & ocw3::kReadReg) read_isr_ = value & ocw3::kReadIsr;
    }
    return;
  }
  switch (init_step_) {
    case 2:
      vector_base_ = value & icw2::kVectorBaseMask;
      // An ICW1 of 0x11 leads through steps 2, 3, 4 and 0; 0x13 skips step 3.
      init_step_ = need_icw3_ ? 3 : (need_icw4_ ? 4 : 0);
      return;
    case 3:
      init_step_ = need_icw4_ ? 4 : 0;
      return;
    case 4:
      init_step_ = 0;
      return;
    default:
      imr_ = value;
  }
}

void Pic8259::set_irq_line(int irq, bool level) {
  std::uint8_t bit = static_cast<std::uint8_t>(1u << irq);
  if (level && !(lines_ & bit)) irr_ |= bit;
  if (level) {
    lines_ |= bit;
  } else {
    lines_ &= static_cast<std::uint8_t>(~bit);
  }
}

void Pic8259::pulse_irq(int irq) {
  set_irq_line(irq, true);
  set_irq_line(irq, false);
}

int Pic8259::pending_level() const {
  // Masking only hides a request: its bit stays in irr_ and counts again once unmasked.
  std::uint8_t candidates = irr_ & static_cast<std::uint8_t>(~imr_);
  for (int level = 0; level < 8; ++level) {
    std::uint8_t bit = static_cast<std::uint8_t>(1u << level);
    // Tested before the candidates: with isr_ 0x10, a request on 3 wins but a new one on 4 waits.
    if (isr_ & bit) return -1;  // fully nested: nothing at or below a level in service
    if (candidates & bit) return level;
  }
  return -1;
}

int Pic8259::pending_vector() const {
  int level = pending_level();
  return level < 0 ? -1 : vector_base_ + level;
}

int Pic8259::acknowledge() {
  int level = pending_level();
  if (level < 0) return -1;
  std::uint8_t bit = static_cast<std::uint8_t>(1u << level);
  irr_ &= static_cast<std::uint8_t>(~bit);
  isr_ |= bit;
  return vector_base_ + level;
}

}  // namespace pc
