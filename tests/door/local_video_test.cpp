// The text window above the status rows, kept through the real hooks on
// INT 10h and INT 21h: every way of writing to the sysop's screen (the door's
// own BIOS writes, the console's ANSI driver, standard output) stays in rows
// 0 to 22 and leaves the status rows alone.
#include "door/local_video.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "door/door_session.h"
#include "door/serial.h"
#include "door/terminal_output.h"
#include "door/timer.h"
#include "tests/door/door_pc.h"

using namespace door;

namespace {

using door_test::DoorPc;

const char kStatus23[] = "STATUS ROW ONE";
const char kStatus24[] = "STATUS ROW TWO";

// A session's hooks in place, the status rows drawn as the status unit does
// (window opened, rows 23 and 24 written, window closed), and a text on each
// of the window's rows 0 to 22.
void open_window_with_status(DoorPc& pc) {
  door_line_open(0);
  video_set_attr(7);
  video_open_full();
  video_gotoxy(24, 1);
  video_puts(kStatus23);
  video_gotoxy(25, 1);
  video_puts(kStatus24);
  video_close_window();
  ASSERT_EQ(door::state.window.window_bottom, 22);
  for (int r = 0; r <= 22; ++r) {
    video_gotoxy(r + 1, 1);
    video_puts(("LINE " + std::to_string(r)).c_str());
  }
  ASSERT_EQ(pc.text(22), "LINE 22");
}

void expect_status_kept(const DoorPc& pc) {
  EXPECT_EQ(pc.text(23), kStatus23);
  EXPECT_EQ(pc.text(24), kStatus24);
}

struct WindowCase {
  const char* name;
  std::function<void(DoorPc&)> act;
  int scrolls;     // lines the window moved up
  int cursor_row;  // where the cursor is after
};

void write_stdout(const char* s) {
  unsigned put = 0;
  EXPECT_EQ(pc::dos_write(1, s, static_cast<unsigned>(std::strlen(s)), &put), 0);
  EXPECT_EQ(put, std::strlen(s));
}

TEST(LocalVideo, EveryWriterKeepsTheStatusRows) {
  const WindowCase cases[] = {
      {"teletype line feed on row 22",
       [](DoorPc&) {
         video_gotoxy(23, 1);
         video_putc('\n');
       },
       1, 22},
      {"line feed through the ANSI driver",
       [](DoorPc&) {
         video_gotoxy(23, 1);
         door_local_ansi("\n");
       },
       1, 22},
      {"stdout line feed on row 22",
       [](DoorPc&) {
         video_gotoxy(23, 1);
         write_stdout("\r\n");
       },
       1, 22},
      {"two moves to row 23",
       [](DoorPc&) {
         video_gotoxy(24, 5);
         video_gotoxy(24, 5);
       },
       1, 22},
      {"ANSI cursor move below the window", [](DoorPc&) { door_local_ansi("\x1b[25;1H"); }, 1, 22},
      {"moves to rows 24 then 23",
       [](DoorPc&) {
         video_gotoxy(25, 1);
         video_gotoxy(24, 1);
       },
       2, 22},
      {"line feed above the bottom",
       [](DoorPc&) {
         video_gotoxy(10, 1);
         video_putc('\n');
       },
       0, 10},
  };
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.name);
    DoorPc pc;
    open_window_with_status(pc);
    c.act(pc);
    expect_status_kept(pc);
    EXPECT_EQ(pc.cursor_row(), c.cursor_row);
    EXPECT_EQ(pc.text(0), "LINE " + std::to_string(c.scrolls));
    EXPECT_EQ(pc.text(22 - c.scrolls), "LINE 22");
    if (c.scrolls > 0) {
      EXPECT_EQ(pc.text(22), "");
    }
    door_line_close();
  }
}

TEST(LocalVideo, ClearScreenThroughTheConsoleBlanksOnlyTheWindow) {
  DoorPc pc;
  open_window_with_status(pc);
  door_local_ansi("\x1b[2J");
  for (int r = 0; r <= 22; ++r) EXPECT_EQ(pc.text(r), "") << "row " << r;
  expect_status_kept(pc);
  door_line_close();
}

TEST(LocalVideo, StdoutTextGoesToTheScreenAndReportsEveryByte) {
  DoorPc pc;
  open_window_with_status(pc);
  video_gotoxy(23, 1);
  write_stdout("OUT\r\n");
  EXPECT_EQ(pc.text(21), "OUTE 22");  // "OUT" over "LINE 22"'s start, then scrolled up
  EXPECT_EQ(pc.text(22), "");
  expect_status_kept(pc);
  door_line_close();
}

TEST(LocalVideo, PutCharWrapsAtTheLastColumn) {
  DoorPc pc;
  open_window_with_status(pc);
  video_set_attr(0x1E);
  video_gotoxy(23, 80);
  video_put_char('X');
  // Wrapped to the next line, which on row 22 scrolls the window.
  EXPECT_EQ(pc.screen().cells[21][79].ch, 'X');
  EXPECT_EQ(pc.screen().cells[21][79].attr, 0x1E);
  EXPECT_EQ(pc.cursor_row(), 22);
  EXPECT_EQ(pc.cursor_col(), 0);
  EXPECT_EQ(pc.text(0), "LINE 1");
  expect_status_kept(pc);

  // While the status rows are drawn, the last cell of the screen does not
  // scroll: the cursor goes back to the start of row 24.
  video_open_full();
  door::state.session.status_busy = 1;
  video_gotoxy(25, 80);
  video_put_char('Z');
  door::state.session.status_busy = 0;
  EXPECT_EQ(pc.screen().cells[24][79].ch, 'Z');
  EXPECT_EQ(pc.cursor_row(), 24);
  EXPECT_EQ(pc.cursor_col(), 0);
  EXPECT_EQ(pc.text(0), "LINE 1");
  video_close_window();
  EXPECT_EQ(door::state.window.window_bottom, 22);
  EXPECT_EQ(pc.cursor_row(), 22);
  door_line_close();
}

TEST(LocalVideo, ClearAllClearsTheWholeScreenAndAsksForTheStatusRows) {
  DoorPc pc;
  open_window_with_status(pc);
  door::state.timer.status_refresh_due = 0;
  video_clear_all();
  for (int r = 0; r <= 24; ++r) EXPECT_EQ(pc.text(r), "") << "row " << r;
  EXPECT_EQ(door::state.timer.status_refresh_due, 1);
  EXPECT_EQ(door::state.window.window_bottom, 24);
  EXPECT_EQ(video_cursor_row(), 1);
  EXPECT_EQ(video_cursor_col(), 1);
  door_line_close();
}

TEST(LocalVideo, UpperHalfOfTheCharacterSetKeepsTheAttributeOnScreen) {
  DoorPc pc;
  door_line_open(0);
  video_set_attr(0x4F);
  video_gotoxy(1, 1);
  video_puts("A\xDB");
  // 'A' is written with the attribute; the block goes through the teletype,
  // which keeps the cell's own attribute.
  EXPECT_EQ(pc.screen().cells[0][0].attr, 0x4F);
  EXPECT_EQ(pc.screen().cells[0][1].ch, 0xDB);
  EXPECT_EQ(pc.screen().cells[0][1].attr, 0x07);
  // video_putc writes the same byte as a character with the attribute.
  video_gotoxy(2, 1);
  video_putc(0xDB);
  EXPECT_EQ(pc.screen().cells[1][0].attr, 0x4F);
  door_line_close();
}

TEST(LocalVideo, ConsoleDriverHandsItsColourToTheDoor) {
  DoorPc pc;
  door_line_open(0);
  video_set_attr(7);
  door_local_ansi("\x1b[1;33mA");
  EXPECT_EQ(video_get_attr(), 0x0E);
  door_line_close();
}

}  // namespace
