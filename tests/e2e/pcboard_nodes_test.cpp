// Two nodes of a BBS on one PCBOARD.SYS: while the first node's session holds
// the file, the built door started as a second node is refused (exit code 1
// and the opening message on standard error) and leaves the file alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "game/startup.h"
#include "process.h"
#include "tests/support/session.h"

using namespace game;

namespace tavro::test {
namespace {

std::string pcboard_sys() {
  std::string f(128, ' ');
  // Copied in place: g++ 12 takes replace() with a literal for an
  // overlapping copy (a false -Wrestrict) when optimising.
  auto put = [&f](std::size_t at, std::string_view text) { std::copy(text.begin(), text.end(), f.begin() + at); };
  put(0, "-1 0 0 0 ");
  put(11, "Y");
  put(13, "38400Local");
  put(25, "JOHN");
  put(56, "11:50");
  put(84, "JOHN DOE");
  f[109] = 60;
  f[110] = 0;
  f[111] = 1;
  put(112, "23:00 0 0");
  return f;
}

TEST(PcboardNodes, SecondNodeIsRefusedWhileTheFirstHoldsTheFile) {
  Session first;
  Config config;
  config.drop_file_path = "PCBOARD.SYS";
  first.write_config(config);
  first.write_file("PCBOARD.SYS", pcboard_sys());
  first.start(tavro_main, {"tavro.cfg"});
  ASSERT_TRUE(first.wait_for_text("to continue"));

  // Its clock runs fast, so the DOS wait for the lock costs no real time.
  ProcessResult second = run_process(tavro_binary(), {"tavro.cfg"}, first.dir(),
                                     {"TAVRO_CONSOLE=none", "TAVRO_CLOCK=2026-12-22T12:00:00,fast"});
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(second.err, "tavro: Error opening system file - PCBOARD.SYS\n");
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(first.read_file("PCBOARD.SYS"), pcboard_sys());
  EXPECT_TRUE(first.running());
  first.ctrl_break();
  EXPECT_EQ(first.wait_until_exit(), 0);
}

}  // namespace
}  // namespace tavro::test
