#include "host/win32/console_keys.h"

#include <windows.h>

#include <string>

#include "host/terminal_keys.h"
#include "textmode/cp437.h"

namespace host {

namespace {

struct Named {
  WORD vk;
  const char* plain;  // xterm's sequence without modifiers
  const char* with;   // with one: "\x1b[" NUMBER ";" MODIFIER FINAL, as before and after the modifier
  char final;
};

// The keys without ASCII, as xterm sends them.
constexpr Named kNamed[] = {
    {VK_F1, "\x1bOP", "\x1b[1;", 'P'},      {VK_F2, "\x1bOQ", "\x1b[1;", 'Q'},
    {VK_F3, "\x1bOR", "\x1b[1;", 'R'},      {VK_F4, "\x1bOS", "\x1b[1;", 'S'},
    {VK_F5, "\x1b[15~", "\x1b[15;", '~'},   {VK_F6, "\x1b[17~", "\x1b[17;", '~'},
    {VK_F7, "\x1b[18~", "\x1b[18;", '~'},   {VK_F8, "\x1b[19~", "\x1b[19;", '~'},
    {VK_F9, "\x1b[20~", "\x1b[20;", '~'},   {VK_F10, "\x1b[21~", "\x1b[21;", '~'},
    {VK_F11, "\x1b[23~", "\x1b[23;", '~'},  {VK_F12, "\x1b[24~", "\x1b[24;", '~'},
    {VK_UP, "\x1b[A", "\x1b[1;", 'A'},      {VK_DOWN, "\x1b[B", "\x1b[1;", 'B'},
    {VK_RIGHT, "\x1b[C", "\x1b[1;", 'C'},   {VK_LEFT, "\x1b[D", "\x1b[1;", 'D'},
    {VK_HOME, "\x1b[H", "\x1b[1;", 'H'},    {VK_END, "\x1b[F", "\x1b[1;", 'F'},
    {VK_INSERT, "\x1b[2~", "\x1b[2;", '~'}, {VK_DELETE, "\x1b[3~", "\x1b[3;", '~'},
    {VK_PRIOR, "\x1b[5~", "\x1b[5;", '~'},  {VK_NEXT, "\x1b[6~", "\x1b[6;", '~'},
};

}  // namespace

bool bios_key_of(const ConsoleKey& key, pc::backend::KeyEvent& out) {
  bool alt = key.control_state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED);
  bool ctrl = key.control_state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED);
  bool shift = key.control_state & SHIFT_PRESSED;
  std::string bytes;
  for (const Named& n : kNamed) {
    if (n.vk != key.virtual_key) continue;
    int modifier = 1 + (shift ? 1 : 0) + (alt ? 2 : 0) + (ctrl ? 4 : 0);
    if (modifier == 1) {
      bytes = n.plain;
    } else {
      bytes = n.with + std::to_string(modifier) + n.final;
    }
  }
  if (key.virtual_key == VK_TAB && shift) bytes = "\x1b[Z";
  if (bytes.empty()) {
    char16_t ch = key.ch;
    // Alt with a letter or digit types nothing in the console: the key's
    // own character is what the Alt-key is of.
    if (alt && !ctrl && ch == 0) {
      if (key.virtual_key >= 'A' && key.virtual_key <= 'Z') ch = static_cast<char16_t>(key.virtual_key - 'A' + 'a');
      if (key.virtual_key >= '0' && key.virtual_key <= '9') ch = static_cast<char16_t>(key.virtual_key);
    }
    if (ch == 0) return false;  // a modifier alone, or a dead key
    if (key.virtual_key == VK_BACK) ch = 0x7F;
    if (alt && !ctrl) bytes += '\x1b';
    textmode::append_utf8(bytes, ch);
  }
  TerminalKey decoded = decode_terminal_key(bytes, true);
  if (!decoded.has_key || decoded.length != bytes.size()) return false;
  out = decoded.key;
  return true;
}

}  // namespace host
