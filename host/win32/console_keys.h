// The sysop's keys as a Windows console reports them (ReadConsoleInput's
// key events), turned into the codes a PC's keyboard BIOS gives.  A key is
// said again as the bytes an xterm sends for it and decoded by the terminal
// key decoder, so both hosts give one key the same code.
#pragma once

#include <cstdint>

#include "pc/backend/console.h"

namespace host {

// A key event's fields as the console gives them.
struct ConsoleKey {
  std::uint16_t virtual_key = 0;    // VK_...
  char16_t ch = 0;                  // the character it types, 0 for none
  std::uint32_t control_state = 0;  // LEFT_ALT_PRESSED, SHIFT_PRESSED...
};

// The BIOS key for a key pressed; false for a key that gives none (a
// modifier alone, a key no PC key answers to).
bool bios_key_of(const ConsoleKey& key, pc::backend::KeyEvent& out);

}  // namespace host
