// The sysop's view draws only what changed between two frames.
#include <gtest/gtest.h>

#include <vector>

#include "host/terminal.h"

namespace pc::host {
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

}  // namespace
}  // namespace pc::host
