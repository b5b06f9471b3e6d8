// The message area seen from the caller's terminal: what is typed at an
// amount prompt stays between the prompt and the main screen's right border,
// however much is pasted, and the bell says when no more fits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/game/game_session.h"

using namespace game;

namespace game_test {
namespace {

constexpr int kRows = tavro::test::TerminalScreen::kRows;
constexpr int kCols = tavro::test::TerminalScreen::kCols;
constexpr int kRightBorder = 79;  // 1-based, as the frame is drawn

struct PromptCase {
  const char* name;
  std::function<void()> state;  // set while the game waits at its command prompt
  const char* keys;             // the command that asks
  int row;                      // 1-based, where the prompt is
  const char* prompt;           // as it stands from column 41
};

const PromptCase kPromptCases[] = {
    {"buy",
     [] {
       game::state.game.cash = 15000;
       game::state.game.capacity = 35;
     },
     "b4", 15, "  .....How many (35) > "},
    {"sell", [] { game::state.game.cargo[commodity_ammo] = 7; }, "s4", 15, "  .....How many (7) > "},
    {"sell cocaine", [] { game::state.game.cargo[commodity_cocaine] = 3; }, "s1", 15, "  .....How many (3)  "},
    {"deposit", [] {}, "d", 15, "How much, JOHN? "},
    {"withdraw", [] { game::state.game.bank = 100; }, "w", 15, "How much, JOHN? "},
    {"repay", [] {}, "p", 16, "    like to repay?  "},
};

std::vector<char32_t> cells(const tavro::test::TerminalScreen& screen) {
  std::vector<char32_t> out;
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) out.push_back(screen.cell(r, c).ch);
  return out;
}

void expect_paste_stays_in_its_box(const PromptCase& c) {
  Session s;
  GameSetup setup;
  setup.door_sys.com_port = 1;
  s.write_config(setup.config);
  s.write_door_sys(setup.door_sys);
  s.write_file("tavro.usr", placeholder_player_file());
  s.start(tavro_main, {"tavro.cfg"});
  ASSERT_TRUE(s.wait_for_caller_text("to continue"));
  s.caller().type(" ");
  ASSERT_TRUE(s.wait_for_caller_text("your Command? >"));
  c.state();
  s.caller().type(c.keys);
  ASSERT_TRUE(s.wait_for_caller_text(c.prompt));
  s.run_for(1s);
  const tavro::test::TerminalScreen& screen = s.caller().screen();
  const std::vector<char32_t> before = cells(screen);
  const int first = 40 + static_cast<int>(std::strlen(c.prompt));  // 0-based column of the echo
  const int room = kRightBorder - 1 - first;
  ASSERT_GT(room, 0);

  const std::size_t sent = s.caller().received().size();
  s.caller().type(std::string(60, '9'));
  s.run_for(5s);
  const std::string echo = s.caller().received().substr(sent);
  EXPECT_EQ(std::count(echo.begin(), echo.end(), '\a'), 60 - room) << "a bell for each character that did not fit";
  // The echo fills the row to the border and changes no other cell.
  const std::vector<char32_t> after = cells(screen);
  for (int r = 0; r < kRows; ++r) {
    for (int col = 0; col < kCols; ++col) {
      const bool echoed = r == c.row - 1 && col >= first && col < kRightBorder - 1;
      const char32_t want = echoed ? U'9' : before[r * kCols + col];
      ASSERT_EQ(after[r * kCols + col], want) << "row " << r + 1 << ", column " << col + 1 << "\n" << s.caller_dump();
    }
  }

  // The frame is whole once the command has done with the answer.
  s.caller().press_enter();
  s.run_for(30s);
  ASSERT_TRUE(s.wait_for_caller_text("your Command? >"));
  const std::vector<char32_t> done = cells(screen);
  for (int r = 0; r < 23; ++r) {
    for (int col : {0, kRightBorder - 1, kCols - 1}) {
      EXPECT_EQ(done[r * kCols + col], before[r * kCols + col]) << "row " << r + 1 << ", column " << col + 1 << "\n"
                                                                << s.caller_dump();
    }
  }
}

TEST(MessageArea, APasteAtAnAmountPromptStaysInsideTheBox) {
  for (const PromptCase& c : kPromptCases) {
    SCOPED_TRACE(c.name);
    expect_paste_stays_in_its_box(c);
  }
}

}  // namespace
}  // namespace game_test
