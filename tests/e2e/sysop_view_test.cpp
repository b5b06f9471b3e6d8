// The demo as a new sysop first meets it: tavro run on a terminal of its own
// (a pseudo-terminal read through a real terminal model), showing the PC's
// screen as the program draws it, taking keys from it, and ending in order.
#include <gtest/gtest.h>

#include "pty_program.h"

namespace tavro::test {

namespace {

TEST(SysopView, DemoOpensLocalSessionShowsItAndEndsInOrder) {
  TempDir dir;
  copy_demo(dir);
  PtyProgram tavro(tavro_binary(), dir.path(), {"tavro.cfg"}, {"TAVRO_CLOCK=2026-12-22T21:00:00,fast"});
  ASSERT_TRUE(tavro.wait_for("to continue")) << tavro.screen.dump();
  EXPECT_TRUE(tavro.screen.contains("L E S T O V A N E")) << tavro.screen.dump();
  EXPECT_TRUE(tavro.screen.contains("VERSION  2.4")) << tavro.screen.dump();
  // The title's frame of half blocks arrives as the Unicode the sysop sees.
  EXPECT_TRUE(tavro.screen.contains("▐▀▀▀")) << tavro.screen.dump();
  tavro.send("\r");
  ASSERT_TRUE(tavro.wait_for("Panama City")) << tavro.screen.dump();
  ASSERT_TRUE(tavro.wait_for("Command")) << tavro.screen.dump();
  tavro.send("Q");
  tavro.send("Y");
  EXPECT_EQ(tavro.wait_exit(), 0) << tavro.screen.dump();
}

// A terminal smaller than the PC's screen says so on its last row, and the
// session goes on as usual.
TEST(SysopView, ASmallTerminalIsToldSoAndKeepsWorking) {
  TempDir dir;
  copy_demo(dir);
  PtyProgram tavro(tavro_binary(), dir.path(), {"tavro.cfg"}, {"TAVRO_CLOCK=2026-12-22T21:00:00,fast"}, 24, 78);
  ASSERT_TRUE(tavro.wait_for("to continue")) << tavro.screen.dump();
  EXPECT_EQ(tavro.screen.row(23).find(" This terminal is 78x24: the PC's screen is 80x25"), 0u)
      << tavro.screen.dump();
  EXPECT_EQ(tavro.screen.row(24), "") << tavro.screen.dump();
  tavro.send("\r");
  ASSERT_TRUE(tavro.wait_for("Command")) << tavro.screen.dump();
  EXPECT_NE(tavro.screen.row(23).find("This terminal is 78x24"), std::string::npos) << tavro.screen.dump();
  tavro.send("Q");
  tavro.send("Y");
  EXPECT_EQ(tavro.wait_exit(), 0) << tavro.screen.dump();
}

}  // namespace
}  // namespace tavro::test
