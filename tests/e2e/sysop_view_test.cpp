// The demo as a new sysop first meets it: tavro run on a terminal of its own
// (a pseudo-terminal read through a real terminal model), showing the PC's
// screen as the program draws it, taking keys from it, and ending in order.
// Linux only (a pseudo-terminal); the Windows console's view is
// host/win32/console.cpp, its keys tests/host/win32/console_keys_test.cpp's.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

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
  // The notice comes in the same frame, after the rows above it.
  ASSERT_TRUE(tavro.wait_for("not all of it shows")) << tavro.screen.dump();
  EXPECT_EQ(tavro.screen.row(23).find(" This terminal is 78x24: the PC's screen is 80x25"), 0u)
      << tavro.screen.dump();
  EXPECT_EQ(tavro.screen.row(24), "") << tavro.screen.dump();
  tavro.send("\r");
  ASSERT_TRUE(tavro.wait_for("Command")) << tavro.screen.dump();
  ASSERT_TRUE(tavro.wait_for("not all of it shows")) << tavro.screen.dump();
  EXPECT_NE(tavro.screen.row(23).find("This terminal is 78x24"), std::string::npos) << tavro.screen.dump();
  tavro.send("Q");
  tavro.send("Y");
  EXPECT_EQ(tavro.wait_exit(), 0) << tavro.screen.dump();
}

// A DOOR.SYS whose local display is off: the view still comes up (blank),
// the sysop's keys are read, and F9 turns the screen on.
TEST(SysopView, LocalDisplayOffStillGivesTheSysopAViewAndKeys) {
  TempDir dir;
  copy_demo(dir);
  std::string door_sys = dir.read("DOOR.SYS");
  std::size_t at = 0;
  for (int i = 1; i < 6; i++) at = door_sys.find("\r\n", at) + 2;
  ASSERT_EQ(door_sys[at], 'Y');
  door_sys[at] = 'N';
  dir.write("DOOR.SYS", door_sys);
  PtyProgram tavro(tavro_binary(), dir.path(), {"tavro.cfg"}, {"TAVRO_CLOCK=2026-12-22T21:00:00,fast"});
  ASSERT_FALSE(tavro.wait_for("to continue", 2)) << tavro.screen.dump();
  EXPECT_FALSE(tavro.modes().c_lflag & ICANON) << "the view is up";
  tavro.send("\x1b[20~");  // F9
  EXPECT_TRUE(tavro.wait_for("<Screen Display On>")) << tavro.screen.dump();
  tavro.send("\r");
  ASSERT_TRUE(tavro.wait_for("Command")) << tavro.screen.dump();
  tavro.send("QY");
  EXPECT_EQ(tavro.wait_exit(), 0) << tavro.screen.dump();
}

// Signals a local session gets: a hang-up ends it in order as a lost
// carrier does, a break as Ctrl-Break does, and another fatal signal still
// ends it; every one gives the terminal back as it was.
TEST(SysopView, SignalsEndTheSessionAndGiveTheTerminalBack) {
  struct Case {
    const char* what;
    int sig;
    int exit_code;  // -1: ended by the signal
    const char* shown;
  } cases[] = {
      {"SIGHUP", SIGHUP, 0, "CARRIER DROPPED!"},
      {"SIGTERM", SIGTERM, 0, nullptr},
      {"SIGUSR1", SIGUSR1, -1, nullptr},
      {"SIGALRM", SIGALRM, -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    copy_demo(dir);
    PtyProgram tavro(tavro_binary(), dir.path(), {"tavro.cfg"}, {"TAVRO_CLOCK=2026-12-22T21:00:00,fast"});
    termios before = tavro.modes();
    ASSERT_TRUE(tavro.wait_for("to continue")) << tavro.screen.dump();
    tavro.send("\r");
    ASSERT_TRUE(tavro.wait_for("Command")) << tavro.screen.dump();
    termios during = tavro.modes();
    EXPECT_FALSE(during.c_lflag & ICANON) << "the view is up in raw mode";
    tavro.signal(c.sig);
    if (c.shown) {
      EXPECT_TRUE(tavro.wait_for(c.shown)) << tavro.screen.dump();
    }
    EXPECT_EQ(tavro.wait_exit(), c.exit_code) << tavro.screen.dump();
    if (c.exit_code < 0) {
      EXPECT_EQ(tavro.end_signal(), c.sig);
    }
    termios after = tavro.modes();
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), before.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_EQ(after.c_iflag & ICRNL, before.c_iflag & ICRNL);
    // A game cut while it was played leaves no record: the day's
    // placeholder alone.
    EXPECT_EQ(dir.read("tavro.usr").size(), 37u);
  }
}

// The view is drawn on the terminal's alternate screen, which goes with it;
// the session's last words stay readable on the terminal's own screen: the
// view's last frame is left there as text.
TEST(SysopView, TheSessionsLastWordsStayOnTheTerminal) {
  struct Case {
    const char* what;
    int sig;           // sent at the main prompt, or 0
    const char* keys;  // typed there when no signal is sent
    const char* last_words;
  } cases[] = {
      {"a hang-up", SIGHUP, nullptr, "CARRIER DROPPED!"},
      {"the sysop's F8", 0, "\x1b[19~", "Sysop return request"},
      {"a quit", 0, "QY", "...... returning to"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    copy_demo(dir);
    PtyProgram tavro(tavro_binary(), dir.path(), {"tavro.cfg"}, {"TAVRO_CLOCK=2026-12-22T21:00:00,fast"});
    tavro.screen.set_alternate_screen(true);
    ASSERT_TRUE(tavro.wait_for("to continue")) << tavro.screen.dump();
    tavro.send("\r");
    ASSERT_TRUE(tavro.wait_for("Command")) << tavro.screen.dump();
    if (c.sig) {
      tavro.signal(c.sig);
    } else {
      tavro.send(c.keys);
    }
    EXPECT_EQ(tavro.wait_exit(), 0) << tavro.screen.dump();
    EXPECT_TRUE(tavro.screen.contains(c.last_words)) << tavro.screen.dump();
    // The status rows below the window come with it.
    EXPECT_TRUE(tavro.screen.contains("ALT-H=Help")) << tavro.screen.dump();
  }
}

}  // namespace
}  // namespace tavro::test
