// The video BIOS as a program sees it: INT 10h calls in, cells and cursor out.
#include "pc/bios_video.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/machine.h"

namespace pc {
namespace {

// Drives the text-mode screen through INT 10h and checks the cells, attributes, cursor and bell
// count left behind. Each test gets a fresh machine on a virtual clock with no console; calls go
// in through the register helper, and results are read from the machine's screen or from the
// returned registers. The screen's version number shows whether a call touched anything at all.
// Tests that move text first fill the rows with letters, so a cell's letter tells which row it
// came from.
class BiosVideoTest : public ::testing::Test {
 protected:
  // Arguments left out go in as zero, and the returned registers are those the interrupt left, so
  // answers can be read from them.
  Regs call(std::uint8_t ah, std::uint8_t al = 0, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    Regs r;
    r.set_ah(ah);
    r.set_al(al);
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    int86(vec::kVideo, r);
    return r;
  }
  void teletype(const std::string& s) {
    for (char c : s) call(video_fn::kTeletype, static_cast<std::uint8_t>(c));
  }
  // The row goes in DH and the column in DL: 12, 40 becomes 0C28h.
  void cursor(int row, int col) { call(video_fn::kSetCursor, 0, 0, 0, static_cast<std::uint16_t>(row << 8 | col)); }
  // Every cell a letter of its row ('A' for row 0), attribute 1Eh.
  void fill_rows() {
    for (int row = 0; row < textmode::Screen::kRows; ++row) {
      // Writing cells leaves the cursor where it was, so each row has to place it first.
      // Afterwards it stands at 24, 0.
      cursor(row, 0);
      call(video_fn::kWriteCell, static_cast<std::uint8_t>('A' + row), 0x1E, textmode::Screen::kCols);
    }
  }
  const textmode::Screen& screen() const { return m.video.screen(); }
  const textmode::Cell& cell(int row, int col) const { return screen().cells[row][col]; }
  std::string text(int row, int col, int n) const { return screen().row_text(row).substr(col, n); }
  void expect_cursor(int row, int col) const {
    EXPECT_EQ(screen().cursor_row, row);
    EXPECT_EQ(screen().cursor_col, col);
  }

  // Members are built in this order: the host takes the clock, and the machine takes the host.
  backend::VirtualClock clock;
  backend::Host host{clock, nullptr};
  Machine m{host};
};

TEST_F(BiosVideoTest, TeletypeWritesKeepingTheCellsAttribute) {
  call(video_fn::kWriteCell, ' ', 0x4F, 3);
  teletype("ab");
  EXPECT_EQ(text(0, 0, 2), "ab");
  EXPECT_EQ(cell(0, 0).attr, 0x4F);
  EXPECT_EQ(cell(0, 1).attr, 0x4F);
  expect_cursor(0, 2);
}

TEST_F(BiosVideoTest, TeletypeControls) {
  // The cursor reaches column 3, backs up to 1, and X replaces the b.
  teletype("abc\b\bX");
  EXPECT_EQ(text(0, 0, 3), "aXc");  // BS moves back without erasing
  teletype("\rY\n");
  EXPECT_EQ(text(0, 0, 3), "YXc");
  expect_cursor(1, 1);  // LF keeps the column
  teletype("\r\b");
  expect_cursor(1, 0);  // no BS before column 0

  std::uint64_t before = screen().version;
  textmode::Cell under = cell(1, 0);
  teletype("\a\a");
  EXPECT_EQ(m.video.bells(), 2u);
  EXPECT_EQ(screen().bells, 2u);
  EXPECT_GT(screen().version, before);  // so a view notices the bell
  EXPECT_EQ(cell(1, 0), under);
  expect_cursor(1, 0);
}

TEST_F(BiosVideoTest, TeletypeWrapsAtColumn80) {
  cursor(3, 79);
  teletype("xy");
  EXPECT_EQ(cell(3, 79).ch, 'x');
  EXPECT_EQ(cell(4, 0).ch, 'y');
  expect_cursor(4, 1);
}

TEST_F(BiosVideoTest, TeletypeScrollsTheWholeScreenAtTheBottom) {
  fill_rows();
  // The z fills the last cell and the wrap scrolls at once, without waiting for another character,
  // so the row of Y's ends in z on row 23.
  cursor(24, 79);
  teletype("z");  // the last cell, then the wrap scrolls
  EXPECT_EQ(text(0, 0, 1), "B");
  EXPECT_EQ(text(23, 78, 2), "Yz");
  EXPECT_EQ(text(24, 0, 80), std::string(80, ' '));
  EXPECT_EQ(cell(24, 0).attr, kPlainAttr);
  expect_cursor(24, 0);
  teletype("\n");
  EXPECT_EQ(text(0, 0, 1), "C");
  EXPECT_EQ(text(22, 79, 1), "z");
  expect_cursor(24, 0);
}

TEST_F(BiosVideoTest, ScrollUpAndDownAWindow) {
  fill_rows();
  // Rows 2-5, columns 10-19, up by 1: row 5 of the window is blank in 70h.
  call(video_fn::kScrollUp, 1, 0x7000, 0x020A, 0x0513);
  // Twelve cells from column 9 take in one cell on either side of the window, which must keep its
  // C.
  EXPECT_EQ(text(2, 9, 12), "CDDDDDDDDDDC");
  EXPECT_EQ(text(4, 10, 10), "FFFFFFFFFF");
  EXPECT_EQ(text(5, 9, 12), "F          F");
  EXPECT_EQ(cell(5, 10).attr, 0x70);
  EXPECT_EQ(cell(5, 9).attr, 0x1E);
  EXPECT_EQ(text(6, 10, 1), "G");

  fill_rows();
  // Rows 0-4 move down by 2: A lands on row 2, C on row 4, D and E drop out, and row 5 lies
  // outside.
  call(video_fn::kScrollDown, 2, 0x0700, 0x0000, 0x044F);
  EXPECT_EQ(text(0, 0, 1), " ");
  EXPECT_EQ(text(1, 79, 1), " ");
  EXPECT_EQ(text(2, 0, 1), "A");
  EXPECT_EQ(text(4, 0, 1), "C");
  EXPECT_EQ(text(5, 0, 1), "F");
}

TEST_F(BiosVideoTest, ScrollCountZeroOrBeyondTheWindowClears) {
  // The window is rows 1-3, three lines high. Zero means all of it, 4 is the first count too
  // large, and 200 would be negative as a signed byte.
  for (std::uint8_t lines : {0, 4, 200}) {
    fill_rows();
    call(video_fn::kScrollUp, lines, 0x1700, 0x0100, 0x034F);
    EXPECT_EQ(text(0, 0, 1), "A") << int(lines);
    EXPECT_EQ(text(1, 0, 80), std::string(80, ' ')) << int(lines);
    EXPECT_EQ(text(3, 0, 80), std::string(80, ' ')) << int(lines);
    EXPECT_EQ(cell(3, 79).attr, 0x17) << int(lines);
    EXPECT_EQ(text(4, 0, 1), "E") << int(lines);
  }
}

TEST_F(BiosVideoTest, ScrollWindowIsClampedToTheScreen) {
  fill_rows();
  // Bottom right far off the screen: the window ends at row 24, column 79.
  call(video_fn::kScrollUp, 1, 0x0700, 0x1700, 0xFFFF);
  EXPECT_EQ(text(22, 0, 1), "W");
  EXPECT_EQ(text(23, 79, 1), "Y");
  EXPECT_EQ(text(24, 0, 80), std::string(80, ' '));

  // Top left below bottom right: nothing happens.
  fill_rows();
  // A count of zero would clear a valid window, so an unchanged version proves the inverted one
  // (top 16, bottom 5) was left alone.
  std::uint64_t version = screen().version;
  call(video_fn::kScrollUp, 0, 0x0700, 0x1000, 0x054F);
  EXPECT_EQ(screen().version, version);
  EXPECT_EQ(text(16, 0, 1), "Q");
}

TEST_F(BiosVideoTest, WriteCellsRepeatsWithoutMovingTheCursor) {
  cursor(0, 77);
  call(video_fn::kWriteCell, '*', 0x0C, 5);
  EXPECT_EQ(text(0, 77, 3), "***");
  EXPECT_EQ(text(1, 0, 3), "** ");  // on into the next row, as in video memory
  EXPECT_EQ(cell(1, 1).attr, 0x0C);
  expect_cursor(0, 77);

  // BL is 0 here and must not be taken as an attribute.
  call(video_fn::kWriteChar, '-', 0, 2);  // character only: the attribute stays
  EXPECT_EQ(text(0, 77, 3), "--*");
  EXPECT_EQ(cell(0, 77).attr, 0x0C);

  // Only two of the 100 cells fit; row 0 is checked because a wrap to the top would show there.
  cursor(24, 78);
  call(video_fn::kWriteCell, '#', 0x70, 100);  // stops at the end of the page
  EXPECT_EQ(text(24, 78, 2), "##");
  EXPECT_EQ(text(0, 0, 1), " ");

  Regs r = call(video_fn::kReadCell);
  EXPECT_EQ(r.al(), '#');
  EXPECT_EQ(r.ah(), 0x70);
}

TEST_F(BiosVideoTest, CursorPositionAndShape) {
  cursor(12, 40);
  Regs r = call(video_fn::kGetCursor);
  EXPECT_EQ(r.dh(), 12);
  EXPECT_EQ(r.dl(), 40);
  EXPECT_EQ(r.cx, cursor_shape::kDefault);

  cursor(30, 90);  // off the screen: held at its edge
  expect_cursor(24, 79);

  // Bit 5 of CH hides the cursor; the shape must still read back as it was set.
  call(video_fn::kSetCursorShape, 0, 0, 0x2000);
  EXPECT_FALSE(screen().cursor_visible);
  EXPECT_EQ(call(video_fn::kGetCursor).cx, 0x2000);
  call(video_fn::kSetCursorShape, 0, 0, 0x0007);
  EXPECT_TRUE(screen().cursor_visible);
}

TEST_F(BiosVideoTest, SetModeClearsAndHomes) {
  fill_rows();
  // A hidden cursor away from the corner makes the mode set restore both its shape and its place.
  call(video_fn::kSetCursorShape, 0, 0, 0x2000);
  cursor(10, 10);
  call(video_fn::kSetMode, kTextMode);
  for (int row : {0, 12, 24}) EXPECT_EQ(text(row, 0, 80), std::string(80, ' '));
  EXPECT_EQ(cell(24, 79).attr, kPlainAttr);
  expect_cursor(0, 0);
  EXPECT_TRUE(screen().cursor_visible);

  // BX goes in as 1234h, so a zero BH can only come from the call.
  Regs r = call(video_fn::kGetMode, 0, 0x1234);
  EXPECT_EQ(r.al(), kTextMode);
  EXPECT_EQ(r.ah(), 80);
  EXPECT_EQ(r.bh(), 0);
}

TEST_F(BiosVideoTest, UnknownFunctionChangesNothing) {
  teletype("x");
  std::uint64_t version = screen().version;
  for (std::uint8_t ah : {0x04, 0x05, 0x0B, 0x10, 0x13, 0x4F, 0xFF}) {
    // Different values in the registers make a stray write to one of them show.
    Regs r = call(ah, 0x41, 0x1111, 0x2222, 0x3333);
    EXPECT_EQ(r.ax, static_cast<std::uint16_t>(ah << 8 | 0x41));
    EXPECT_EQ(r.bx, 0x1111);
    EXPECT_EQ(r.cx, 0x2222);
    EXPECT_EQ(r.dx, 0x3333);
  }
  EXPECT_EQ(screen().version, version);
  expect_cursor(0, 1);
}

}  // namespace
}  // namespace pc
