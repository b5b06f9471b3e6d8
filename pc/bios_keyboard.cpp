// The keyboard BIOS: a ring of 15 keys filled by the host's key reader and
// emptied by INT 16h.  Waiting for a key sleeps the machine in the host, so a
// read on an empty buffer costs nothing until a key or a tick arrives.
#include "pc/bios_keyboard.h"

#include "pc/machine.h"

namespace pc {

bool BiosKeyboard::push(std::uint16_t code) {
  machine_.note_activity();
  if (count_ == kCapacity) {
    ++lost_;
    return false;
  }
  buffer_[(head_ + count_) % kCapacity] = code;
  ++count_;
  return true;
}

std::uint16_t BiosKeyboard::take() {
  std::uint16_t code = buffer_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return code;
}

void BiosKeyboard::int16(Regs& r) {
  switch (r.ah()) {
    case keyboard_fn::kRead:
    case keyboard_fn::kReadExtended:
      // Each sleep ends at a delivery point, which brings in the host's keys.
      while (count_ == 0) machine_.sleep_until_next_event();
      r.ax = take();
      break;
    case keyboard_fn::kPeek:
    case keyboard_fn::kPeekExtended:
      if (count_ == 0) machine_.note_idle_poll();  // may sleep, and a key may come in
      r.zero = count_ == 0;
      if (!r.zero) r.ax = buffer_[head_];
      break;
    case keyboard_fn::kShiftFlags:
      r.set_al(shift_flags_);
      break;
    case keyboard_fn::kShiftExtended:
      r.set_al(shift_flags_);
      r.set_ah(0);
      break;
    default:
      break;  // not supported: nothing changes
  }
}

}  // namespace pc
