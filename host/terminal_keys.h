// The sysop's keys as a terminal sends them, turned into the codes a PC's
// keyboard BIOS gives (scan code in the high byte, ASCII in the low byte).
// A pure decoder over the bytes read from the terminal, so the whole key map
// can be driven without one.
//
// Understood: printable ASCII with the US layout's scan codes; Enter, Tab,
// Backspace (DEL or ^H), Esc; Ctrl-letters as ASCII 1-26; Ctrl-C as
// Ctrl-Break; Alt-keys as ESC followed by the key (how xterm, tmux and the
// Linux console send Meta); function keys, arrows and the editing keys in the
// xterm, VT220, rxvt and Linux console forms, with xterm's Shift, Ctrl and Alt
// modifiers; the keypad in application mode; UTF-8 characters that code page
// 437 has, as their byte with scan code 0 (as typed with Alt and the keypad).
#pragma once

#include <cstddef>
#include <string_view>

#include "pc/backend/host.h"

namespace host {

// One key decoded from the front of what the terminal sent.
struct TerminalKey {
  std::size_t length = 0;  // bytes taken; 0: they may begin a longer key, wait for more
  bool has_key = false;    // false: a sequence no PC key answers to, dropped
  pc::backend::KeyEvent key;
};

// Decodes the key at the front of `bytes`.  `quiet`: nothing more has come
// for a while, so an ESC on its own is the Esc key and an unfinished sequence
// is given up.  Without `quiet` a lone ESC waits: with the next byte it may be
// an Alt-key or a function key.
TerminalKey decode_terminal_key(std::string_view bytes, bool quiet);

}  // namespace host
