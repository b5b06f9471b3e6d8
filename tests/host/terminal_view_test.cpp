// The sysop's view draws only what changed between two frames, and what it
// draws is the PC's screen on a real terminal model: every cell's character
// and colours, the cursor, in a few writes a frame.
// Linux only (a pseudo-terminal); the Windows view's keys are
// tests/host/win32/console_keys_test.cpp's, its drawing is not tried under wine.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/posix/terminal.h"
#include "host/terminal_frame.h"
#include "textmode/cp437.h"
#include "tests/support/terminal_screen.h"

namespace host {
namespace {

TEST(FrameChanges, FirstFrameIsEveryCell) {
  textmode::Screen s;
  FrameChanges ch = frame_changes(nullptr, s);
  ASSERT_EQ(ch.runs.size(), 25u);
  for (int r = 0; r < 25; ++r) EXPECT_EQ(ch.runs[r], (CellRun{r, 0, 80}));
  EXPECT_TRUE(ch.cursor_moved);
  EXPECT_TRUE(ch.cursor_visibility_changed);
  EXPECT_EQ(ch.bells, 0u);
}

TEST(FrameChanges, SameFrameIsNothing) {
  textmode::Screen a;
  textmode::Screen b = a;
  b.version = 99;  // a version alone is no change to draw
  FrameChanges ch = frame_changes(&a, b);
  EXPECT_TRUE(ch.runs.empty());
  EXPECT_FALSE(ch.cursor_moved);
  EXPECT_FALSE(ch.cursor_visibility_changed);
}

TEST(FrameChanges, ChangedCellsMakeRunsPerRow) {
  textmode::Screen a;
  textmode::Screen b = a;
  b.cells[0][0].ch = 'x';
  b.cells[0][1].attr = 0x1F;  // an attribute alone is a change
  b.cells[0][3].ch = 'y';
  b.cells[24][79].ch = 'z';
  b.cursor_col = 5;
  b.cursor_visible = false;
  FrameChanges ch = frame_changes(&a, b);
  EXPECT_EQ(ch.runs, (std::vector<CellRun>{{0, 0, 2}, {0, 3, 1}, {24, 79, 1}}));
  EXPECT_TRUE(ch.cursor_moved);
  EXPECT_TRUE(ch.cursor_visibility_changed);
}

TEST(FrameChanges, NewBellsAreCounted) {
  textmode::Screen a;
  a.bells = 3;
  textmode::Screen b = a;
  b.bells = 5;
  EXPECT_EQ(frame_changes(&a, b).bells, 2u);
  EXPECT_EQ(frame_changes(&b, b).bells, 0u);
}

// Every cell of `pc` as `term` shows it, the cursor included; the first
// difference otherwise.
std::string difference(const textmode::Screen& pc, const tavro::test::TerminalScreen& term) {
  for (int r = 0; r < textmode::Screen::kRows; ++r) {
    for (int c = 0; c < textmode::Screen::kCols; ++c) {
      const textmode::Cell& want = pc.cells[r][c];
      tavro::test::TerminalScreen::Cell got = term.cell(r, c);
      if (got.ch != textmode::cp437_glyph(want.ch) || got.pc_attr() != want.attr) {
        return "cell " + std::to_string(r) + "," + std::to_string(c) + ": " + std::to_string(got.ch) + "/" +
               std::to_string(got.pc_attr()) + " for " + std::to_string(want.ch) + "/" + std::to_string(want.attr);
      }
    }
  }
  if (term.cursor_row() != pc.cursor_row || term.cursor_col() != pc.cursor_col) return "the cursor";
  return "";
}

// A screen as busy as the game's main screen: every cell a character and an
// attribute of its own (blink and bright ones among them).
textmode::Screen busy_screen(unsigned seed) {
  std::mt19937 random(seed);
  textmode::Screen s;
  for (auto& row : s.cells) {
    for (auto& cell : row) {
      cell.ch = static_cast<std::uint8_t>(random());
      cell.attr = static_cast<std::uint8_t>(random());
    }
  }
  s.cursor_row = static_cast<int>(random() % 25);
  s.cursor_col = static_cast<int>(random() % 80);
  return s;
}

// Frames in a row, each drawn over the one before: the terminal shows each.
TEST(RenderFrame, EachFrameDrawnOverTheLastIsThePcScreen) {
  struct Case {
    const char* name;
    std::function<void(textmode::Screen&)> change;
  };
  const Case cases[] = {
      {"nothing", [](textmode::Screen&) {}},
      {"one cell", [](textmode::Screen& s) { s.cells[12][40].ch = 'x'; }},
      {"an attribute alone", [](textmode::Screen& s) { s.cells[3][3].attr ^= 0x80; }},
      {"the bottom right cell",
       [](textmode::Screen& s) {
         s.cells[24][79] = {0xDB, 0x1E};
       }},
      {"a last column and the next row",
       [](textmode::Screen& s) {
         s.cells[5][79].ch = 'a';
         s.cells[6][0].ch = 'b';
       }},
      {"the cursor alone", [](textmode::Screen& s) { s.cursor_col = (s.cursor_col + 7) % 80; }},
      {"everything", [](textmode::Screen& s) { s = busy_screen(99); }},
  };
  TerminalStrings strings = ansi_terminal_strings();
  for (unsigned seed = 1; seed <= 3; ++seed) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
      tavro::test::TerminalScreen term;
      TerminalState state;
      std::string out;
      textmode::Screen first = busy_screen(seed);
      render_frame(nullptr, first, strings, 25, 80, state, out);
      term.feed_utf8(out);
      ASSERT_EQ(difference(first, term), "");
      textmode::Screen next = first;
      c.change(next);
      out.clear();
      render_frame(&first, next, strings, 25, 80, state, out);
      term.feed_utf8(out);
      EXPECT_EQ(difference(next, term), "");
      if (std::string(c.name) == "nothing") {
        EXPECT_EQ(out, "") << "an unchanged screen is drawn again";
      }
    }
  }
}

// The view on a real pseudo-terminal, its writes counted.
int g_writes = 0;
ssize_t counting_write(int fd, const void* data, size_t size) {
  ++g_writes;
  return ::write(fd, data, size);
}

TEST(SysopTerminal, FullScreenInOneWriteShownAsThePcScreen) {
  setenv("TERM", "xterm", 1);
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  // The terminal's side is read all along, as a terminal would: a frame
  // larger than the pty's buffer must not stall the view.
  std::mutex mutex;
  std::string received;
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buf[8192];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      std::lock_guard<std::mutex> lock(mutex);
      received.append(buf, static_cast<std::size_t>(n));
    }
  });
  tavro::test::TerminalScreen term;
  // What the view wrote, read until the terminal shows `want` (or 10 s pass).
  auto shows = [&](const textmode::Screen& want) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        term.feed_utf8(received);
        received.clear();
      }
      if (difference(want, term).empty()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      usleep(10'000);
    }
  };
  {
    std::unique_ptr<pc::backend::Console> view = sysop_terminal_on(slave, counting_write);
    textmode::Screen main = busy_screen(7);
    g_writes = 0;
    view->present(main);
    // Coming up (the alternate screen, the keys' modes) is one write, the
    // whole screen another.
    EXPECT_LE(g_writes, 2);
    EXPECT_TRUE(shows(main)) << difference(main, term);

    textmode::Screen next = main;
    next.cells[10][10].ch = 'Q';
    next.cursor_row = 0;
    next.cursor_col = 0;
    g_writes = 0;
    view->present(next);
    EXPECT_EQ(g_writes, 1);
    EXPECT_TRUE(shows(next)) << difference(next, term);
  }
  stop = true;
  reader.join();
  close(master);
}

}  // namespace
}  // namespace host
