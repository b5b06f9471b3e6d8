// What the sysop sets with tavroset is what tavro then plays with: the
// configuration written by one program, read by the other.
#include <gtest/gtest.h>

#include "pty_program.h"

namespace tavro::test {
namespace {

TEST(ConfigRoundTrip, TavrosetSettingsReachTheGame) {
  TempDir dir;
  copy_demo(dir);
  // Items 2 (the BBS's name) and 7 (moves per game), then save.
  ProcessResult set = run_process(std::string(TAVRO_BINARY_DIR) + "/tavroset", {"tavro.cfg"}, dir.path(),
                                  {"TAVROSET_PAUSE_MS=0"}, "2Night Owl BBS\n735\nS");
  ASSERT_EQ(set.exit_code, 0) << set.err;
  ASSERT_EQ(dir.read("tavro.cfg").size(), 178u);

  PtyProgram tavro(tavro_binary(), dir.path(), {"tavro.cfg"}, {"TAVRO_CLOCK=2026-12-22T21:00:00,fast"});
  ASSERT_TRUE(tavro.wait_for("to continue")) << tavro.screen.dump();
  tavro.send("\r");
  ASSERT_TRUE(tavro.wait_for("REMAINING MOVES:      35")) << tavro.screen.dump();
  tavro.send("QY");
  ASSERT_TRUE(tavro.wait_for("returning to Night Owl BBS")) << tavro.screen.dump();
  EXPECT_EQ(tavro.wait_exit(), 0);
}

}  // namespace
}  // namespace tavro::test
