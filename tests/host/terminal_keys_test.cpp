// The sysop's keys: what a terminal sends, and the BIOS code each becomes.
#include "host/terminal_keys.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace host {
namespace {

struct Case {
  const char* name;
  std::string bytes;
  std::uint16_t code;
};
// A failing case is reported by its name rather than its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kKeys[] = {
    {"LowerA", "a", 0x1E61},
    {"UpperA", "A", 0x1E41},
    {"Digit1", "1", 0x0231},
    {"Digit0", "0", 0x0B30},
    {"Space", " ", 0x3920},
    {"Exclamation", "!", 0x0221},
    {"Slash", "/", 0x352F},
    {"Question", "?", 0x353F},
    {"Tilde", "~", 0x297E},
    {"Backslash", "\\", 0x2B5C},
    {"Enter", "\r", 0x1C0D},
    {"BackspaceDel", "\x7f", 0x0E08},
    {"BackspaceCtrlH", "\x08", 0x0E08},
    {"Tab", "\t", 0x0F09},
    {"ShiftTab", "\x1b[Z", 0x0F00},
    {"CtrlA", "\x01", 0x1E01},
    {"CtrlZ", "\x1a", 0x2C1A},
    {"CtrlS", "\x13", 0x1F13},
    {"F1Xterm", "\x1bOP", 0x3B00},
    {"F4Xterm", "\x1bOS", 0x3E00},
    {"F1Vt220", "\x1b[11~", 0x3B00},
    {"F1Linux", "\x1b[[A", 0x3B00},
    {"F5Linux", "\x1b[[E", 0x3F00},
    {"F5", "\x1b[15~", 0x3F00},
    {"F8", "\x1b[19~", 0x4200},
    {"F9", "\x1b[20~", 0x4300},
    {"F10", "\x1b[21~", 0x4400},
    {"F11", "\x1b[23~", 0x8500},
    {"ShiftF1", "\x1b[1;2P", 0x5400},
    {"CtrlF5", "\x1b[15;5~", 0x6200},
    {"AltF10", "\x1b[21;3~", 0x7100},
    {"AltH", "\x1bh", 0x2300},
    {"AltShiftH", "\x1bH", 0x2300},
    {"AltN", "\x1bn", 0x3100},
    {"AltX", "\x1bx", 0x2D00},
    {"Alt1",
     "\x1b"
     "1",
     0x7800},
    {"Alt0",
     "\x1b"
     "0",
     0x8100},
    {"Up", "\x1b[A", 0x4800},
    {"Down", "\x1b[B", 0x5000},
    {"Right", "\x1b[C", 0x4D00},
    {"Left", "\x1b[D", 0x4B00},
    {"UpApplicationMode", "\x1bOA", 0x4800},
    {"CtrlLeft", "\x1b[1;5D", 0x7300},
    {"Home", "\x1b[H", 0x4700},
    {"HomeVt220", "\x1b[1~", 0x4700},
    {"HomeRxvt", "\x1b[7~", 0x4700},
    {"HomeApplicationMode", "\x1bOH", 0x4700},
    {"End", "\x1b[F", 0x4F00},
    {"EndVt220", "\x1b[4~", 0x4F00},
    {"PgUp", "\x1b[5~", 0x4900},
    {"PgDn", "\x1b[6~", 0x5100},
    {"Ins", "\x1b[2~", 0x5200},
    {"Del", "\x1b[3~", 0x5300},
    {"KeypadEnter", "\x1bOM", 0x1C0D},
    {"Keypad7", "\x1bOw", 0x4737},
    {"EAcuteUtf8", "\xc3\xa9", 0x0082},
    {"BoxCornerUtf8", "\xe2\x95\x94", 0x00C9},
};

class TerminalKeyTest : public ::testing::TestWithParam<Case> {};

TEST_P(TerminalKeyTest, DecodesToTheBiosCode) {
  const Case& c = GetParam();
  TerminalKey k = decode_terminal_key(c.bytes, false);
  EXPECT_TRUE(k.has_key);
  EXPECT_EQ(k.length, c.bytes.size());
  EXPECT_EQ(k.key.code, c.code) << std::hex << k.key.code;
  EXPECT_FALSE(k.key.ctrl_break);
}

INSTANTIATE_TEST_SUITE_P(Keys, TerminalKeyTest, ::testing::ValuesIn(kKeys),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Decodes a whole burst of bytes as the reader does, `quiet` at its end.
std::vector<std::uint16_t> decode_all(std::string bytes, bool quiet) {
  std::vector<std::uint16_t> codes;
  while (!bytes.empty()) {
    TerminalKey k = decode_terminal_key(bytes, quiet);
    if (k.length == 0) break;
    if (k.has_key) codes.push_back(k.key.code);
    bytes.erase(0, k.length);
  }
  return codes;
}

// The sysop's keys as xterm (and tmux, which sends the same), the Linux
// console and VT220-style terminals (rxvt, PuTTY) send them.
TEST(TerminalKeys, SysopKeysFromCommonTerminals) {
  struct Sent {
    const char* terminal;
    std::string bytes;
    std::uint16_t code;
  };
  const Sent sent[] = {
      {"xterm", "\x1bOR", 0x3D00},    {"xterm", "\x1bOS", 0x3E00},    {"xterm", "\x1b[15~", 0x3F00},
      {"xterm", "\x1b[18~", 0x4100},  {"xterm", "\x1b[19~", 0x4200},  {"xterm", "\x1b[20~", 0x4300},
      {"xterm", "\x1b[21~", 0x4400},  {"xterm", "\x1bh", 0x2300},     {"xterm", "\x1bn", 0x3100},
      {"xterm", "\x1bx", 0x2D00},     {"linux", "\x1b[[C", 0x3D00},   {"linux", "\x1b[[D", 0x3E00},
      {"linux", "\x1b[[E", 0x3F00},   {"linux", "\x1b[18~", 0x4100},  {"linux", "\x1b[21~", 0x4400},
      {"vt220", "\x1b[13~", 0x3D00},  {"vt220", "\x1b[14~", 0x3E00},  {"vt220", "\x1b[15~", 0x3F00},
      {"caps lock", "\x1bH", 0x2300}, {"caps lock", "\x1bN", 0x3100}, {"caps lock", "\x1bX", 0x2D00},
  };
  for (const Sent& k : sent) {
    SCOPED_TRACE(std::string(k.terminal) + " " + k.bytes.substr(1));
    EXPECT_EQ(decode_all(k.bytes, false), std::vector<std::uint16_t>{k.code});
    // Read a byte at a time, as a slow line (ssh) may hand them over.
    std::string part;
    std::vector<std::uint16_t> codes;
    for (char c : k.bytes) {
      part += c;
      TerminalKey d = decode_terminal_key(part, false);
      if (d.length == 0) continue;
      if (d.has_key) codes.push_back(d.key.code);
      part.erase(0, d.length);
    }
    EXPECT_EQ(codes, std::vector<std::uint16_t>{k.code});
  }
}

TEST(TerminalKeys, CtrlCIsCtrlBreak) {
  TerminalKey k = decode_terminal_key("\x03", false);
  EXPECT_TRUE(k.has_key);
  EXPECT_TRUE(k.key.ctrl_break);
}

TEST(TerminalKeys, LoneEscapeWaitsThenIsTheEscKey) {
  EXPECT_EQ(decode_terminal_key("\x1b", false).length, 0u);
  TerminalKey k = decode_terminal_key("\x1b", true);
  EXPECT_EQ(k.length, 1u);
  EXPECT_EQ(k.key.code, 0x011B);
}

TEST(TerminalKeys, UnfinishedSequencesWaitThenGiveUp) {
  for (const char* start : {"\x1b[", "\x1b[1", "\x1b[15;", "\x1bO", "\x1b[[", "\xe2\x95"}) {
    EXPECT_EQ(decode_terminal_key(start, false).length, 0u) << start + 1;
  }
  // Quiet: what ESC [ and ESC O alone can be is Alt-[ and Alt-O.
  EXPECT_EQ(decode_all("\x1b[", true), std::vector<std::uint16_t>{0x1A00});
  EXPECT_EQ(decode_all("\x1bO", true), std::vector<std::uint16_t>{0x1800});
  EXPECT_TRUE(decode_all("\x1b[15;", true).empty());
  EXPECT_TRUE(decode_all("\xe2\x95", true).empty());
}

TEST(TerminalKeys, BurstsSplitIntoKeys) {
  EXPECT_EQ(decode_all("ab\r", false), (std::vector<std::uint16_t>{0x1E61, 0x3062, 0x1C0D}));
  EXPECT_EQ(decode_all("\x1b[A\x1b[B\x1bOPx", false), (std::vector<std::uint16_t>{0x4800, 0x5000, 0x3B00, 0x2D78}));
  // Esc pressed twice, then Alt-h: ESC ESC is two Esc keys.
  EXPECT_EQ(decode_all("\x1b\x1b\x1bh", false), (std::vector<std::uint16_t>{0x011B, 0x011B, 0x2300}));
  // ESC before a control byte: the Esc key, then that key.
  EXPECT_EQ(decode_all("\x1b\r", false), (std::vector<std::uint16_t>{0x011B, 0x1C0D}));
}

TEST(TerminalKeys, UnknownSequencesAreDroppedWhole) {
  // Mouse reports, unknown VT220 numbers, private markers: nothing, and the
  // key after them survives.
  EXPECT_EQ(decode_all("\x1b[99~a", false), std::vector<std::uint16_t>{0x1E61});
  EXPECT_EQ(decode_all("\x1b[?1;2ca", false), std::vector<std::uint16_t>{0x1E61});
  EXPECT_EQ(decode_all("\x1b[1;2;3Aa", false), std::vector<std::uint16_t>{0x1E61});
  EXPECT_EQ(decode_all("\x1bOza", false), std::vector<std::uint16_t>{0x1E61});
  // A character code page 437 lacks, and a stray continuation byte.
  EXPECT_EQ(decode_all("\xe2\x82\xac"
                       "a",
                       false),
            std::vector<std::uint16_t>{0x1E61});
  EXPECT_EQ(decode_all("\x80"
                       "a",
                       false),
            std::vector<std::uint16_t>{0x1E61});
  // A runaway parameter list is cut off; the keys after it still come.
  std::vector<std::uint16_t> runaway = decode_all("\x1b[" + std::string(30, '1') + "a", false);
  ASSERT_FALSE(runaway.empty());
  EXPECT_EQ(runaway.back(), 0x1E61);
}

}  // namespace
}  // namespace host
