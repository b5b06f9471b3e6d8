// The video BIOS (INT 10h) over an 80x25 colour text screen, page 0 only.
// Functions: 00h set mode (clears), 01h cursor shape, 02h set cursor, 03h get
// cursor, 06h scroll up / clear, 07h scroll down, 08h read character and
// attribute, 09h write character and attribute (CX times, cursor not moved),
// 0Ah write character only, 0Eh teletype (CR, LF, BS, BEL, wrap, scroll at
// the screen's bottom), 0Fh get mode.  Others answer as unsupported (nothing
// changes).  BEL is counted in the screen so the sysop's view can beep.
#pragma once

#include <cstdint>

#include "pc/pc.h"
#include "pc/screen.h"

namespace pc {

class Machine;

class BiosVideo {
 public:
  explicit BiosVideo(Machine& m) : machine_(m) {}
  void int10(Regs& r);

  const Screen& screen() const { return screen_; }
  std::uint64_t bells() const { return bells_; }

 private:
  void changed();
  Machine& machine_;
  Screen screen_;
  std::uint64_t bells_ = 0;
};

}  // namespace pc
