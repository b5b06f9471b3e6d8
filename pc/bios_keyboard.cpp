// (stub, being written)
#include "pc/bios_keyboard.h"
#include "pc/machine.h"
namespace pc {
bool BiosKeyboard::push(std::uint16_t code) {
  if (count_ == kCapacity) return false;
  buffer_[(head_ + count_) % kCapacity] = code;
  ++count_;
  return true;
}
void BiosKeyboard::int16(Regs& r) {
  r.zero = count_ == 0;
  if (r.zero) machine_.note_idle_poll();
}
}  // namespace pc
