// The sysop's keys in the console window: the BIOS codes the door's sysop
// functions answer to, as ReadConsoleInput reports the keys.
#include "host/win32/console_keys.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace host_test {
namespace {

using host::ConsoleKey;

TEST(ConsoleKeys, KeysGiveTheBiosCodesOfAPcKeyboard) {
  // Windows reports the left and right Alt and Ctrl keys as separate state bits; the rows here use
  // the left ones.
  constexpr DWORD kAlt = LEFT_ALT_PRESSED, kCtrl = LEFT_CTRL_PRESSED, kShift = SHIFT_PRESSED;
  struct Case {
    const char* what;
    // In order: the virtual-key code, the UTF-16 character (0 where the key types none), and the
    // modifier state bits.
    ConsoleKey key;
    // Scan code in the high byte, character in the low: 0x1E61 is scan code 1Eh with 'a' (61h).
    // With Alt the low byte is 0 even if a character was reported, so Alt-N with 'n' gives 0x3100.
    std::uint16_t code;
  };
  const Case cases[] = {
      {"F5 (the shell)", {VK_F5, 0, 0}, 0x3F00},
      {"F8 (hang up)", {VK_F8, 0, 0}, 0x4200},
      {"F10 (chat)", {VK_F10, 0, 0}, 0x4400},
      {"F1", {VK_F1, 0, 0}, 0x3B00},
      {"Shift-F1", {VK_F1, 0, kShift}, 0x5400},
      {"Ctrl-F2", {VK_F2, 0, kCtrl}, 0x5F00},
      {"Alt-F3", {VK_F3, 0, kAlt}, 0x6A00},
      {"F12", {VK_F12, 0, 0}, 0x8600},
      {"Alt-H (help)", {'H', 0, kAlt}, 0x2300},
      {"Alt-X", {'X', 0, kAlt}, 0x2D00},
      {"Alt-N typed as n", {'N', u'n', kAlt}, 0x3100},
      {"Up", {VK_UP, 0, 0}, 0x4800},
      {"Down", {VK_DOWN, 0, 0}, 0x5000},
      {"Left", {VK_LEFT, 0, 0}, 0x4B00},
      {"Right", {VK_RIGHT, 0, 0}, 0x4D00},
      {"PgDn", {VK_NEXT, 0, 0}, 0x5100},
      {"a", {'A', u'a', 0}, 0x1E61},
      {"Shift-A", {'A', u'A', kShift}, 0x1E41},
      {"Enter", {VK_RETURN, u'\r', 0}, 0x1C0D},
      {"Esc", {VK_ESCAPE, 0x1B, 0}, 0x011B},
      {"Backspace", {VK_BACK, 0x08, 0}, 0x0E08},
      {"Shift-Tab", {VK_TAB, u'\t', kShift}, 0x0F00},
      {"Ctrl-A", {'A', 0x01, kCtrl}, 0x1E01},
      {"\xC3\xA9 (CP437 82h)", {0, u'\u00E9', 0}, 0x0082},
  };
  for (const Case& c : cases) {
    // Fresh for each row, so a code left by the row before cannot satisfy this one.
    pc::backend::KeyEvent got;
    ASSERT_TRUE(host::bios_key_of(c.key, got)) << c.what;
    EXPECT_EQ(got.code, c.code) << c.what;
    EXPECT_FALSE(got.ctrl_break) << c.what;
  }
}

TEST(ConsoleKeys, CtrlCIsCtrlBreakAndAModifierAloneIsNoKey) {
  pc::backend::KeyEvent got;
  // Ctrl-C is told by its flag here; the code that comes with it is not checked.
  ASSERT_TRUE(host::bios_key_of({'C', 0x03, LEFT_CTRL_PRESSED}, got));
  EXPECT_TRUE(got.ctrl_break);
  for (WORD vk : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_CAPITAL}) {
    // Only the return value counts here, as `got` still holds the Ctrl-C result.
    EXPECT_FALSE(host::bios_key_of({vk, 0, 0}, got)) << vk;
  }
  // A character code page 437 lacks is no key, never a wrong one.
  EXPECT_FALSE(host::bios_key_of({0, u'\u20AC', 0}, got));
}

}  // namespace
}  // namespace host_test
