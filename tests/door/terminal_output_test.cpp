// Output as the sysop's screen shows it: colours reach the local console and
// the door's own attribute, cursor moves are kept to the screen, a clear
// screen is held back once the session ends, and formatted text is cut safely
// at its buffer.  (The caller's side waits for the line drivers.)
#include "door/terminal_output.h"

#include <gtest/gtest.h>

#include <string>

#include "door/door_session.h"
#include "door/local_video.h"
#include "door/serial.h"
#include "tests/door/door_pc.h"

using namespace door;

namespace {

using door_test::DoorPc;

void open_local(int graphics, int ansi) {
  door::state.session.local_session = 1;
  door::state.session.local_display = 1;
  door::state.session.graphics = graphics;
  door::state.session.ansi = ansi;
  door_line_open(0);
}

TEST(TerminalOutput, ColourSelectsTheLocalAttributeAndConsoleColour) {
  struct Case {
    int graphics, index;
    std::uint8_t attr;     // the door's own writes: the index itself
    std::uint8_t console;  // what the sequence gives on the console
  };
  const Case cases[] = {
      {1, 14, 0x0E, 0x0E}, {1, 16, 0x10, 0x70}, {1, 0, 0x00, 0x07},
      {1, 18, 0x07, 0x07}, {1, -1, 0x07, 0x07},  // out of the table: normal white
      {0, 14, 0x07, 0x07}, {0, 12, 0x07, 0x07},  // no colour for this caller
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("graphics " + std::to_string(c.graphics) + " index " + std::to_string(c.index));
    DoorPc pc;
    open_local(c.graphics, 1);
    door_local_ansi("\x1b[1;31m");  // something else on the console first
    door_color(c.index);
    EXPECT_EQ(video_get_attr(), c.attr);
    // The console got the same colour from the table's sequence.
    EXPECT_EQ(pc.m.ansi.attribute(), c.console);
    video_gotoxy(1, 1);
    door_puts("X");
    EXPECT_EQ(pc.screen().cells[0][0].attr, c.attr);
    door_line_close();
  }
}

TEST(TerminalOutput, GotoxyMovesOnlyWithinTheScreenAndInAnsiMode) {
  struct Case {
    int ansi, row, column;
    int to_row, to_col;  // where the local cursor ends, from (4, 4)
  };
  const Case cases[] = {
      {1, 3, 41, 2, 40}, {1, 1, 1, 0, 0},  {1, 0, 5, 4, 4},     {1, 26, 1, 4, 4}, {1, 1, 81, 4, 4},
      {1, 5, 0, 4, 4},   {0, 3, 41, 4, 4}, {1, 25, 80, 22, 79},  // the console's move below the window lands on its
                                                                 // bottom row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column) + " ansi " + std::to_string(c.ansi));
    DoorPc pc;
    open_local(1, c.ansi);
    video_gotoxy(5, 5);
    door_gotoxy(c.row, c.column);
    EXPECT_EQ(pc.cursor_row(), c.to_row);
    EXPECT_EQ(pc.cursor_col(), c.to_col);
    door_line_close();
  }
}

TEST(TerminalOutput, ClearScreen) {
  struct Case {
    int ansi, local_display, ending;
    bool cleared;
  };
  const Case cases[] = {
      {1, 1, 0, true},  {1, 1, 1, false},  // the session is ending: nothing
      {0, 0, 0, true},                     // without ANSI the sysop's console is cleared even with the display off
      {0, 1, 1, false}, {1, 0, 0, false},  // ANSI clear goes to the local console only with the display on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("ansi " + std::to_string(c.ansi) + " display " + std::to_string(c.local_display) + " ending " +
                 std::to_string(c.ending));
    DoorPc pc;
    open_local(1, c.ansi);
    video_gotoxy(3, 1);
    video_puts("SOMETHING");
    door::state.session.local_display = c.local_display;
    door::state.session.session_ending = c.ending;
    door_cls();
    EXPECT_EQ(pc.text(2), c.cleared ? "" : "SOMETHING");
    door_line_close();
  }
}

TEST(TerminalOutput, PutsListStopsAtTheFirstNull) {
  DoorPc pc;
  open_local(0, 1);
  video_gotoxy(1, 1);
  door_puts_list("a", nullptr, "b", nullptr);
  EXPECT_EQ(pc.text(0), "a");
  door_puts_list(nullptr, "c", nullptr);
  EXPECT_EQ(pc.text(0), "a");
  door_puts_list("d", "e", "f", nullptr);
  EXPECT_EQ(pc.text(0), "adef");
  door_line_close();
}

TEST(TerminalOutput, PrintfFormatsAndCutsAt83Characters) {
  DoorPc pc;
  open_local(0, 1);
  video_gotoxy(1, 1);
  door_printf("%-6s|%5d|%ld", "ab", 42, 1234567890L);
  EXPECT_EQ(pc.text(0), "ab    |   42|1234567890");
  video_gotoxy(2, 1);
  door_printf("%s", std::string(200, 'x').c_str());
  EXPECT_EQ(pc.row(1), std::string(80, 'x'));  // 80 on the row ...
  EXPECT_EQ(pc.text(2), std::string(3, 'x'));  // ... and 3 after the wrap
  door_line_close();
}

TEST(TerminalOutput, LocalDisplayAndCarrierSteerTheLocalSide) {
  DoorPc pc;
  open_local(0, 1);
  video_gotoxy(1, 1);
  door::state.session.local_display = 0;
  door_puts("hidden");
  door_putc('h');
  door_ansi("\x1b[5;5H");
  EXPECT_EQ(pc.text(0), "");
  EXPECT_EQ(pc.cursor_row(), 0);
  door::state.session.local_display = 1;
  door::state.session.carrier_lost = 1;  // the caller is gone; the sysop still sees
  door_puts("shown");
  door_putc('!');
  EXPECT_EQ(pc.text(0), "shown!");
  door_newline();
  EXPECT_EQ(pc.cursor_row(), 1);
  EXPECT_EQ(pc.cursor_col(), 0);
  door_line_close();
}

TEST(TerminalOutput, BackspaceAndClearToEndOfLine) {
  DoorPc pc;
  open_local(0, 1);
  video_gotoxy(1, 1);
  door_puts("ABCDEF");
  door_backspace(0);
  door_backspace(-3);
  EXPECT_EQ(pc.text(0), "ABCDEF");
  door_backspace(2);
  EXPECT_EQ(pc.text(0), "ABCD");
  EXPECT_EQ(pc.cursor_col(), 4);
  video_gotoxy(1, 3);
  door_clreol();
  EXPECT_EQ(pc.text(0), "AB");
  door_puts("CD");
  door_set_ansi(0);
  video_gotoxy(1, 3);
  door_clreol();  // no ANSI: nothing
  EXPECT_EQ(pc.text(0), "ABCD");
  door_line_close();
}

}  // namespace
