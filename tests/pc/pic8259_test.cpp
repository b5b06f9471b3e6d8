// The 8259 on its registers: edge-triggered requests, fully nested priority,
// the mask, and the initialisation words that set the vector base.
#include "pc/pic8259.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

TEST(Pic8259, EdgeRequestsAndNestedPriority) {
  Pic8259 p;
  p.set_irq_line(4, true);
  p.set_irq_line(0, true);
  EXPECT_EQ(p.acknowledge(), 0x08);  // IR0 first
  // IR4 waits while IR0 is in service: nothing at or below a level in service.
  EXPECT_EQ(p.acknowledge(), -1);
  p.write(pic::kCommand, ocw2::kEoi);
  EXPECT_EQ(p.acknowledge(), 0x0C);
  // The line is still high: no new edge, no new request after the EOI.
  p.write(pic::kCommand, ocw2::kEoi);
  EXPECT_EQ(p.acknowledge(), -1);
  p.set_irq_line(4, false);
  p.set_irq_line(4, true);
  EXPECT_EQ(p.acknowledge(), 0x0C);
}

TEST(Pic8259, MaskHoldsRequestUntilUnmasked) {
  Pic8259 p;
  p.write(pic::kData, 0x10);
  p.pulse_irq(4);
  EXPECT_EQ(p.pending_vector(), -1);
  EXPECT_EQ(p.read(pic::kCommand), 0x10);  // IRR still shows it
  p.write(pic::kData, 0x00);
  EXPECT_EQ(p.pending_vector(), 0x0C);
}

TEST(Pic8259, HigherPriorityInterruptsLowerInService) {
  Pic8259 p;
  p.pulse_irq(3);
  EXPECT_EQ(p.acknowledge(), 0x0B);
  p.pulse_irq(0);
  EXPECT_EQ(p.acknowledge(), 0x08);
  p.write(pic::kCommand, ocw2::kEoi);  // non-specific: clears IR0, the highest
  p.write(pic::kCommand, ocw3::kSelect | ocw3::kReadReg | ocw3::kReadIsr);
  EXPECT_EQ(p.read(pic::kCommand), 0x08);
}

TEST(Pic8259, InitialisationSetsVectorBase) {
  Pic8259 p;
  p.write(pic::kCommand, icw1::kInit | icw1::kSingle | icw1::kIc4);
  p.write(pic::kData, 0x50);  // ICW2
  p.write(pic::kData, 0x01);  // ICW4: 8086 mode
  p.write(pic::kData, 0x01);  // now the mask: IR0 off
  EXPECT_EQ(p.imr(), 0x01);
  p.pulse_irq(0);
  EXPECT_EQ(p.pending_vector(), -1);
  p.pulse_irq(1);
  EXPECT_EQ(p.acknowledge(), 0x51);
}

}  // namespace
}  // namespace pc
