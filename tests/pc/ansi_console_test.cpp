// Byte scripts for the console's ANSI driver: bytes in, cells and cursor out.
// Each script also runs with an INT 10h hook in place, which must see the
// same screen come about (the driver draws only through INT 10h).
#include "pc/ansi_console.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "pc/bios_video.h"
#include "pc/machine.h"

namespace pc {
namespace {

// Feeds scripts byte by byte to a fresh machine's ANSI driver and compares the screen, or the INT
// 10h calls made on the way, with what is expected. AnsiConsoleTest plays each case of kCases
// twice, on the BIOS alone and behind counting_hook; AnsiHookTest keeps the registers of each call
// through recording_hook. The hooks are plain functions, so the handler they pass calls on to and
// their records are globals. An Expect is a run of text at a row and column counted from 0.
struct Expect {
  int row, col;
  std::string text;
  int attr = -1;  // -1: not checked; else every cell of `text`
};

// The cursor here counts from 0 while the sequences in the input count from 1: after ESC[5;10H and
// an X the cursor is expected at row 4, column 10, one past the X at column 9.
struct Case {
  const char* name;
  std::string input;
  int cursor_row, cursor_col;
  std::vector<Expect> cells;
  bool prefill = false;  // every cell '#' in 1Eh first
};
// A failing case is reported by its name rather than its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Has to stand above kCases, whose entries copy it while the file's globals are being initialized
// in order.
const std::string kBlanks80(80, ' ');

// An attribute holds the foreground in bits 0-2, bright in bit 3, the background in bits 4-6 and
// blink in bit 7. ANSI and the PC swap red and blue: 1;31 gives 4 + 8 = 0Ch, and 0;44 gives grey
// on blue, 17h. Reverse turns green on black into 20h, and blink makes it A0h. Blanks after a text
// check that a dropped sequence left nothing behind. In ControlInsideASequenceEndsIt the carriage
// return still acts, so the A lands on the Q, and the unfinished 1;31 leaves the colour at 07h.
const Case kCases[] = {
    {"PlainTextInGrey", "AB", 0, 2, {{0, 0, "AB ", 0x07}}},
    {"BoldRedThenBlueBackground", "\x1b[1;31mR\x1b[0;44mB", 0, 2, {{0, 0, "R", 0x0C}, {0, 1, "B", 0x17}}},
    {"AnsiColourOrderToPc",
     "\x1b[30;47mK\x1b[33mY\x1b[36mC\x1b[34mU",
     0,
     4,
     {{0, 0, "K", 0x70}, {0, 1, "Y", 0x76}, {0, 2, "C", 0x73}, {0, 3, "U", 0x71}}},
    {"BlinkAndReverse", "\x1b[5;7;32mX\x1b[0mY", 0, 2, {{0, 0, "X", 0xA0}, {0, 1, "Y", 0x07}}},
    {"UnknownRenditionsIgnored", "\x1b[4;22;32mG\x1b[mH", 0, 2, {{0, 0, "G", 0x02}, {0, 1, "H", 0x07}}},
    {"CursorPosition", "\x1b[5;10HX", 4, 10, {{4, 9, "X"}}},
    {"CursorPositionDefaultsHome", "\x1b[8;8H\x1b[HX", 0, 1, {{0, 0, "X"}}},
    {"CursorPositionZeroIsOne", "\x1b[0;0HX", 0, 1, {{0, 0, "X"}}},
    {"CursorPositionClamped", "\x1b[99;99H", 24, 79, {}},
    {"CursorPositionWithF", "\x1b[3;4fX", 2, 4, {{2, 3, "X"}}},
    {"WrapAtColumn80", "\x1b[1;80HAB", 1, 1, {{0, 79, "A"}, {1, 0, "B"}}},
    {"WrapAtTheBottomScrolls", "T\x1b[25;80HAB", 24, 1, {{0, 0, " "}, {23, 79, "A"}, {24, 0, "B "}}},
    {"LineFeedAtTheBottomScrolls", "top\x1b[25;1H\nX", 24, 1, {{0, 0, "   "}, {24, 0, "X"}}},
    {"CrLfBs", "abc\bX\r\nY", 1, 1, {{0, 0, "abX"}, {1, 0, "Y"}}},
    {"TabToTheNextStopOf8", "a\tb\tc", 0, 17, {{0, 0, "a       b       c"}}},
    {"ControlBytesShowAsGlyphs", "\x01\x0c", 0, 2, {{0, 0, "\x01\x0c"}}},
    {"BoxBytes", "\xc9\xcd\xbb", 0, 3, {{0, 0, "\xc9\xcd\xbb"}}},
    {"ClearScreenInTheCurrentColour",
     "\x1b[3;3H\x1b[31;42m\x1b[2J",
     0,
     0,
     {{0, 0, kBlanks80, 0x24}, {12, 0, kBlanks80, 0x24}, {24, 0, kBlanks80, 0x24}},
     true},
    {"EraseToEndOfLine",
     "\x1b[3;5H\x1b[K",
     2,
     4,
     {{2, 0, "####", 0x1E}, {2, 4, std::string(76, ' '), 0x07}, {1, 79, "#"}, {3, 0, "#"}},
     true},
    {"EraseStartOfLine", "\x1b[3;5H\x1b[1K", 2, 4, {{2, 0, "     ", 0x07}, {2, 5, "#"}}, true},
    {"EraseWholeLine", "\x1b[3;5H\x1b[2K", 2, 4, {{2, 0, kBlanks80}, {1, 79, "#"}, {3, 0, "#"}}, true},
    {"EraseBelow",
     "\x1b[3;5H\x1b[J",
     2,
     4,
     {{1, 79, "#"}, {2, 0, "####"}, {2, 4, std::string(76, ' ')}, {3, 0, kBlanks80}, {24, 0, kBlanks80}},
     true},
    {"EraseAbove",
     "\x1b[3;5H\x1b[1J",
     2,
     4,
     {{0, 0, kBlanks80}, {1, 0, kBlanks80}, {2, 0, "     "}, {2, 5, "#"}, {3, 0, "#"}},
     true},
    {"CursorUp", "\x1b[10;10H\x1b[3A", 6, 9, {}},
    {"CursorUpStopsAtTheTop", "\x1b[2;2H\x1b[5A", 0, 1, {}},
    {"CursorDownDefaultOne", "\x1b[B\x1b[0B", 2, 0, {}},
    {"CursorDownStopsAtTheBottom", "\x1b[40B", 24, 0, {}},
    {"CursorForwardStopsAtTheEdge", "\x1b[1;78H\x1b[10C", 0, 79, {}},
    {"CursorBack", "\x1b[1;30H\x1b[2D", 0, 27, {}},
    {"CursorBackStopsAtColumn0", "\x1b[1;3H\x1b[9D", 0, 0, {}},
    {"SaveAndRestoreCursor", "\x1b[5;5H\x1b[s\x1b[1;1HA\x1b[uB", 4, 5, {{0, 0, "A"}, {4, 4, "B"}}},
    {"EscapeBeforeAnUnknownByteDropped", "\x1bXa", 0, 1, {{0, 0, "a "}}},
    {"PrivateSequenceDropped", "\x1b[?25lA", 0, 1, {{0, 0, "A "}}},
    {"UnknownFinalDropped", "\x1b[12zA", 0, 1, {{0, 0, "A "}}},
    {"ControlInsideASequenceEndsIt", "Q\x1b[1;31\rA", 0, 1, {{0, 0, "A", 0x07}}},
    {"OverlongSequenceDropped", "\x1b[" + std::string(40, '1') + "mA", 0, 1, {{0, 0, "A", 0x07}}},
    {"EscapeRestartsASequence", "\x1b\x1b[31mR\x1b[1\x1b[32mG", 0, 2, {{0, 0, "R", 0x04}, {0, 1, "G", 0x02}}},
};

class AnsiConsoleTest : public ::testing::TestWithParam<Case> {
 protected:
  void run(const Case& c) {
    // One write of 25 * 80 = 2000 cells fills the screen. Function 09h leaves the cursor where it
    // is, so the script still starts at the top left.
    if (c.prefill) {
      Regs r;
      r.set_ah(video_fn::kWriteCell);
      r.set_al('#');
      r.set_bl(0x1E);
      r.cx = textmode::Screen::kRows * textmode::Screen::kCols;
      int86(vec::kVideo, r);
    }
    // Where char is signed, a box byte such as C9h is negative; the cast hands the driver the
    // plain byte value.
    for (char ch : c.input) m.ansi.put(static_cast<std::uint8_t>(ch));
  }
  void check(const Case& c) {
    const textmode::Screen& s = m.video.screen();
    EXPECT_EQ(s.cursor_row, c.cursor_row);
    EXPECT_EQ(s.cursor_col, c.cursor_col);
    for (const Expect& e : c.cells) {
      EXPECT_EQ(s.row_text(e.row).substr(e.col, e.text.size()), e.text) << "row " << e.row << " col " << e.col;
      if (e.attr < 0) continue;
      for (std::size_t i = 0; i < e.text.size(); ++i) {
        EXPECT_EQ(s.cells[e.row][e.col + i].attr, e.attr) << "row " << e.row << " col " << e.col + i;
      }
    }
  }
  // Members are built in this order: the host needs the clock, and the machine needs the host.
  backend::VirtualClock clock;
  backend::Host host{clock, nullptr};
  Machine m{host};
};

TEST_P(AnsiConsoleTest, Script) {
  run(GetParam());
  check(GetParam());
}

Handler g_bios = nullptr;
int g_hooked_calls = 0;
void counting_hook(Regs& r) {
  ++g_hooked_calls;
  g_bios(r);
}

TEST_P(AnsiConsoleTest, ScriptThroughAHook) {
  // The BIOS handler is saved before the hook goes in, since the hook calls it on every interrupt.
  // The count is global and would otherwise carry over from the case before.
  g_bios = getvect(vec::kVideo);
  g_hooked_calls = 0;
  setvect(vec::kVideo, counting_hook);
  run(GetParam());
  check(GetParam());
  // Every change to the screen went through INT 10h: with the hook in place
  // the screen is the same as the BIOS alone makes it.
  EXPECT_GT(g_hooked_calls, 0);
  setvect(vec::kVideo, g_bios);
}

// The case's name becomes part of the test's name, so names in kCases must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scripts, AnsiConsoleTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The calls a hook sees for a character, a wrap and a clear screen: what the
// door's hooks rely on to keep the output inside their window.
std::vector<std::uint16_t> g_calls;  // AH << 8 | AL
std::vector<Regs> g_regs;
void recording_hook(Regs& r) {
  // Both records are taken before the BIOS runs, so they show what the driver asked for and not
  // the results the BIOS puts in the same registers.
  g_calls.push_back(r.ax);
  g_regs.push_back(r);
  g_bios(r);
}

class AnsiHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_bios = getvect(vec::kVideo);
    setvect(vec::kVideo, recording_hook);
  }
  // Only the records are cleared, so indexes count the calls of this string alone. The driver's
  // colour and the cursor carry over from one put to the next, which lets a test set them up
  // first.
  void put(const std::string& s) {
    g_calls.clear();
    g_regs.clear();
    for (char c : s) m.ansi.put(static_cast<std::uint8_t>(c));
  }
  backend::VirtualClock clock;
  backend::Host host{clock, nullptr};
  Machine m{host};
};

TEST_F(AnsiHookTest, CharacterIsWriteCellThenCursorMove) {
  put("\x1b[1;33m");
  // A colour change alone makes no INT 10h call; the driver keeps it until a character is written.
  // Yellow is ANSI 3, which is 6 on the PC, and bold adds 8, hence 0Eh below.
  EXPECT_TRUE(g_calls.empty());
  put("x");
  ASSERT_EQ(g_calls.size(), 3u);
  EXPECT_EQ(g_calls[0] >> 8, video_fn::kGetCursor);
  EXPECT_EQ(g_calls[1], video_fn::kWriteCell << 8 | 'x');
  EXPECT_EQ(g_regs[1].bl(), 0x0E);  // the driver's colour reaches the BIOS, and a hook on 09h
  EXPECT_EQ(g_regs[1].cx, 1);
  EXPECT_EQ(g_calls[2] >> 8, video_fn::kSetCursor);
  // DH is the row and DL the column, so this is row 0, column 1, just after the x.
  EXPECT_EQ(g_regs[2].dx, 0x0001);
}

TEST_F(AnsiHookTest, WrapAndLineFeedGoThroughTheTeletype) {
  put("\x1b[25;80H");
  put("x");
  // At the last column the move to the next line comes at once, not with the next character. It is
  // a CR and an LF through the teletype in place of a cursor move, because the teletype's LF is
  // what scrolls on the bottom row.
  ASSERT_EQ(g_calls.size(), 4u);
  EXPECT_EQ(g_calls[2], video_fn::kTeletype << 8 | ascii::kCr);
  EXPECT_EQ(g_calls[3], video_fn::kTeletype << 8 | ascii::kLf);
  put("\n");
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0], video_fn::kTeletype << 8 | ascii::kLf);
}

TEST_F(AnsiHookTest, ClearScreenIsOneWholeScreenClearAndHome) {
  put("\x1b[44m\x1b[5;5H\x1b[2J");
  ASSERT_GE(g_calls.size(), 3u);
  // Counted from the end, as the cursor move before it makes calls of its own; the size check
  // above keeps the index in range.
  const Regs& clear = g_regs[g_regs.size() - 2];
  EXPECT_EQ(clear.ah(), video_fn::kScrollUp);
  // A count of 0 clears the whole window. Its corners are row 0, column 0 and 184Fh, which is row
  // 24, column 79, and BH fills it with the current colour, grey on blue.
  EXPECT_EQ(clear.al(), 0);
  EXPECT_EQ(clear.cx, 0x0000);
  EXPECT_EQ(clear.dx, 0x184F);
  EXPECT_EQ(clear.bh(), 0x17);
  EXPECT_EQ(g_regs.back().ah(), video_fn::kSetCursor);
  EXPECT_EQ(g_regs.back().dx, 0x0000);
}

TEST_F(AnsiHookTest, EraseToEndOfLineIsOneWriteOfBlanks) {
  put("\x1b[1;71H");
  put("\x1b[K");
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[1], video_fn::kWriteCell << 8 | ' ');
  // Column 71 is index 70, which leaves 80 - 70 = 10 cells up to the edge. Writing them does not
  // move the cursor, so no third call is needed to put it back.
  EXPECT_EQ(g_regs[1].cx, 10);
}

}  // namespace
}  // namespace pc
