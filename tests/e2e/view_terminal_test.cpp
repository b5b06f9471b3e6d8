// The sysop's view and its terminal: a resize while the door waits for a
// key draws the whole view again at once, with nothing typed; keys typed on
// the terminal before the door started are not the sysop's.
// Linux only (a pseudo-terminal); a resized Windows console is drawn again
// whole by host/win32/console.cpp, not tried under wine.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "caller_line.h"
#include "pty_program.h"

namespace tavro::test {
namespace {

TEST(ViewTerminal, AResizeRedrawsTheWholeViewWithoutAKey) {
  TempDir dir;
  copy_demo(dir);
  PtyProgram tavro(tavro_binary(), dir.path(), {"tavro.cfg"}, {"TAVRO_CLOCK=2026-12-22T21:00:00,fast"});
  ASSERT_TRUE(tavro.wait_for("to continue")) << tavro.screen.dump();
  tavro.send("\r");
  ASSERT_TRUE(tavro.wait_for("Command")) << tavro.screen.dump();
  const std::string status_row = tavro.screen.row(24);
  ASSERT_NE(status_row, "") << tavro.screen.dump();
  const std::string row_24 = tavro.screen.row(23);
  // Stale cells the terminal would keep: a shrink must clear them.
  tavro.screen.feed("\x1b[10;30HSTALE CELLS");

  tavro.resize(24, 80);
  ASSERT_TRUE(tavro.wait_for("This terminal is 80x24", 5)) << tavro.screen.dump();
  EXPECT_EQ(tavro.screen.row(23).find(" This terminal is 80x24"), 0u) << tavro.screen.dump();
  EXPECT_EQ(tavro.screen.row(23).find("21:00"), std::string::npos) << "no half of the PC's row beside the notice\n"
                                                                   << tavro.screen.dump();
  EXPECT_FALSE(tavro.screen.contains("STALE CELLS")) << "the whole view was drawn again\n" << tavro.screen.dump();
  EXPECT_TRUE(tavro.screen.contains("Command")) << tavro.screen.dump();

  // Grown back: the last row is the PC's again and the notice is gone, with
  // no key pressed.
  tavro.screen.feed("\x1b[25;1H\x1b[2K");
  tavro.resize(25, 80);
  ASSERT_TRUE(tavro.wait_for(status_row.substr(0, 20), 5)) << tavro.screen.dump();
  EXPECT_EQ(tavro.screen.row(24), status_row) << tavro.screen.dump();
  EXPECT_EQ(tavro.screen.row(23), row_24) << tavro.screen.dump();
  EXPECT_FALSE(tavro.screen.contains("not all of it shows")) << tavro.screen.dump();
  tavro.send("QY");
  EXPECT_EQ(tavro.wait_exit(), 0) << tavro.screen.dump();
}

// An idle terminal named in TAVRO_CONSOLE holds what was typed on it before
// the door came (here F8, which would send the caller back to the BBS at
// once): the view flushes it when it comes up, and the caller plays on.
TEST(ViewTerminal, KeysTypedBeforeTheDoorStartedAreNotRead) {
  TempDir dir;
  write_remote_node(dir.path());
  int to_door[2], from_door[2];
  ASSERT_EQ(pipe2(to_door, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(from_door, O_CLOEXEC), 0);
  DoorProcess door({.dir = dir.path(),
                    .env = {"TAVRO_CLOCK=2026-12-22T21:00:00,fast", "TAVRO_COM1=stdio"},
                    .stdin_fd = to_door[0],
                    .stdout_fd = from_door[1],
                    .sysop_view_named = true,
                    .typed_on_view = "\x1b[19~"});
  close(to_door[0]);
  close(from_door[1]);
  CallerLine caller(from_door[0], to_door[1]);
  ASSERT_TRUE(door.wait_for_sysop("L E S T O V A N E")) << door.sysop.dump() << door.error_text();
  play_short_game(caller);
  EXPECT_EQ(door.wait_exit(), 0) << door.error_text();
  EXPECT_EQ(caller.received().find("Sysop"), std::string::npos) << "no sysop's key reached the door";
  EXPECT_NE(dir.read("tavro.usr").find("JOHN Q DOE"), std::string::npos) << "the game played on to its end";
}

}  // namespace
}  // namespace tavro::test
