/*
 * Runs software interrupts through the vector table and drains pending hardware ones.
 */
#include "pc/cpu.h"

namespace pc {

Cpu::Cpu() {
  for (auto& v : vectors_) v = nullptr;
}

void Cpu::interrupt(std::uint8_t n, Regs& r) {
  if (Handler h = vectors_[n]) h(r);
}

void Cpu::deliver() {
  while (if_ && ack_) {
    int vector = ack_(ack_ctx_);
    if (vector < 0) return;
    bool saved = if_;
    if_ = false;
    ++depth_;
    // Handlers get registers of their own, apart from the interrupted code's.
    Regs scratch;
    interrupt(static_cast<std::uint8_t>(vector), scratch);
    --depth_;
    if_ = saved;
  }
}

}  // namespace pc
