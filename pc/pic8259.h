// Intel 8259A programmable interrupt controller, the PC's master at 20h/21h.
// Modelled: IRR (edge-triggered inputs), ISR, IMR, fully nested priority with
// IR0 highest, non-specific and specific EOI, OCW3 register reads, and the
// ICW1..ICW4 initialisation sequence (the vector base from ICW2).  Not
// modelled: cascading, rotation, special mask and poll modes, level mode.
#pragma once

#include <cstdint>

namespace pc {

namespace pic {
constexpr std::uint16_t kCommand = 0x00;  // offset 0: ICW1, OCW2, OCW3; reads IRR or ISR
constexpr std::uint16_t kData = 0x01;     // offset 1: ICW2..4, OCW1 (IMR)
}  // namespace pic

namespace icw1 {
constexpr std::uint8_t kInit = 0x10;    // bit 4: this is ICW1
constexpr std::uint8_t kIc4 = 0x01;     // ICW4 follows
constexpr std::uint8_t kSingle = 0x02;  // no slave, so no ICW3
}  // namespace icw1

namespace icw2 {
constexpr std::uint8_t kVectorBaseMask = 0xF8;  // bits 3-7: vector of IR0; IR1-7 follow it
}  // namespace icw2

namespace ocw2 {
constexpr std::uint8_t kEoi = 0x20;        // end of interrupt
constexpr std::uint8_t kSpecific = 0x40;   // with EOI: the level in bits 0-2
constexpr std::uint8_t kSelect = 0x18;     // bits 3-4 zero: an OCW2
constexpr std::uint8_t kLevelMask = 0x07;  // with a specific EOI: the level it ends
}  // namespace ocw2

namespace ocw3 {
constexpr std::uint8_t kTypeMask = 0x18;  // bits 3-4: which command word this is
constexpr std::uint8_t kSelect = 0x08;    // bit 3 set, bit 4 clear: an OCW3
constexpr std::uint8_t kReadReg = 0x02;   // act on bit 0
constexpr std::uint8_t kReadIsr = 0x01;   // read ISR instead of IRR
}  // namespace ocw3

class Pic8259 {
 public:
  std::uint8_t read(std::uint16_t offset);
  void write(std::uint16_t offset, std::uint8_t value);

  // An input line of the chip.  A rising edge requests the interrupt.
  void set_irq_line(int irq, bool level);
  // A pulse on a line: rising then falling (the PIT's output seen edge-wise).
  void pulse_irq(int irq);

  // The vector of the highest-priority request that is unmasked and above
  // everything in service, without taking it; -1 when none.
  int pending_vector() const;
  // Takes that request (INTA): IRR bit to ISR; returns its vector or -1.
  int acknowledge();

  std::uint8_t irr() const { return irr_; }
  std::uint8_t isr() const { return isr_; }
  std::uint8_t imr() const { return imr_; }

 private:
  int pending_level() const;

  std::uint8_t irr_ = 0;
  std::uint8_t isr_ = 0;
  std::uint8_t imr_ = 0;
  std::uint8_t lines_ = 0;
  std::uint8_t vector_base_ = 0x08;
  bool read_isr_ = false;
  int init_step_ = 0;  // ICW expected next on the data port: 0 none, 2, 3, 4
  bool need_icw3_ = false;
  bool need_icw4_ = false;
};

}  // namespace pc
