// The caller's screen the harness keeps: what a real terminal makes of the
// door's code page 437 stream.
#include "tests/support/terminal_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace tavro::test {
namespace {

TEST(TerminalScreen, CodePage437ArrivesAsItsCharacters) {
  TerminalScreen t;
  // C9 CD BB: a box's top edge.  9B is the cent sign, not the C1 control
  // that would start a sequence and swallow "2J".
  t.feed(
      "\xC9\xCD\xBB\r\nA\x9B"
      "2JB\r\n\x82t\x82");
  EXPECT_EQ(t.row(0), "╔═╗");
  EXPECT_EQ(t.row(1), "A¢2JB");
  EXPECT_EQ(t.row(2), "été");
}

TEST(TerminalScreen, ColoursAndCursorAsTheDoorSendsThem) {
  TerminalScreen t;
  t.feed("\x1b[2J\x1b[3;41H\x1b[1;31mR\x1b[0;34;47mB\x1b[0;37mW\x1b[5;33mY");
  EXPECT_EQ(t.row(2), std::string(40, ' ') + "RBWY");
  EXPECT_EQ(t.cell(2, 40).pc_attr(), 0x0C);  // light red
  EXPECT_EQ(t.cell(2, 41).pc_attr(), 0x71);  // blue on light grey
  EXPECT_EQ(t.cell(2, 42).pc_attr(), 0x07);
  EXPECT_EQ(t.cell(2, 43).pc_attr(), 0x86);  // blinking brown
  EXPECT_EQ(t.cursor_row(), 2);
  EXPECT_EQ(t.cursor_col(), 44);
  EXPECT_EQ(t.find_row("RBWY"), 2);
}

TEST(TerminalScreen, OneByteAtATimeGivesTheSameScreen) {
  const std::string stream =
      "\x1b[0;32mHello\x1b[K\r\n\xB0\xB1\xB2\x1b[10;5H\x1b[1;36mthere\b\b \b\x1b[2D!\x1b[0m\r\n\x1b[1;1Hx";
  TerminalScreen whole, bytes;
  whole.feed(stream);
  for (char c : stream) bytes.feed(std::string(1, c));
  for (int r = 0; r < TerminalScreen::kRows; ++r) {
    EXPECT_EQ(bytes.row(r), whole.row(r)) << r;
    for (int c = 0; c < TerminalScreen::kCols; ++c) {
      ASSERT_EQ(bytes.cell(r, c).pc_attr(), whole.cell(r, c).pc_attr()) << r << "," << c;
    }
  }
  EXPECT_EQ(bytes.cursor_row(), whole.cursor_row());
  EXPECT_EQ(bytes.cursor_col(), whole.cursor_col());
}

}  // namespace
}  // namespace tavro::test
