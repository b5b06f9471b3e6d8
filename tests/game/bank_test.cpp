// The Bank of Panama through the D, W and P commands: only in Panama City,
// the entry lengths each prompt takes, repayments above the cash or the
// debt, and the amounts that would run the bank or the debt the wrong way.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/game/game_session.h"

using namespace game;

namespace game_test {
namespace {

// All three commands run in one session, so each must clear its message row before the next is
// tried. Cash and bank start nonzero, so money moved by mistake would show in the totals checked
// after the loop.
TEST(Bank, ElsewhereEachCommandOnlySaysWhereTheBankIs) {
  struct Case {
    const char* key;
    const char* first;
    // Virtual milliseconds between the first text and the second; P waits 2000 where D and W wait
    // 1000.
    int first_ms;
    const char* second;
  };
  const Case cases[] = {
      {"d", "    The Bank Of Panama is ....", 1000, "you guessed it!  In Panama City."},
      {"w", "    The Bank Of Panama is.....", 1000, "you guessed it...in Panama City!"},
      {"p", "     The Bank Of Panama is.....", 2000, "you guessed it...in Panama City!"},
  };
  Session s;
  start_game(s);
  std::strcpy(game::state.game.location, "Caracas");
  game::state.game.cash = 9000;
  game::state.game.bank = 100;
  for (const Case& c : cases) {
    s.type(c.key);
    ASSERT_TRUE(s.wait_for_text(c.first));
    EXPECT_EQ(message_row(s, 15).substr(0, std::strlen(c.first)), c.first);
    auto t0 = s.elapsed();
    ASSERT_TRUE(s.wait_for_text(c.second));
    expect_pause(s.elapsed() - t0, std::chrono::milliseconds(c.first_ms));
    // The clock restarts once the answer is on screen, so this measures how long it stays up,
    // apart from the pause before it.
    t0 = s.elapsed();
    ASSERT_TRUE(s.wait_for([&] { return !s.screen_contains(c.second); }, "cleared"));
    expect_pause(s.elapsed() - t0, 2000ms);
    s.run_for(1s);
    EXPECT_EQ(message_row(s, 15), blanks(38));
  }
  EXPECT_EQ(game::state.game.cash, 9000);
  EXPECT_EQ(game::state.game.bank, 100);
  EXPECT_EQ(game::state.game.debt, 15000);
}

TEST(Bank, DepositTakesNineDigitsAndRefusesTen) {
  Session s;
  start_game(s);
  // Twice the largest round nine-digit deposit, so after 100000000 goes in, cash and bank are
  // equal and 100000001 is just one too many.
  game::state.game.cash = 200000000;
  play(s, "d");
  EXPECT_EQ(message_row(s, 15).substr(0, 16), "How much, JOHN? ");
  play(s, "100000000\r");
  EXPECT_EQ(game::state.game.bank, 100000000);
  EXPECT_EQ(game::state.game.cash, 100000000);
  play(s, "d");
  // Ten characters but a value of only 1: the refusal comes from the length of the entry, since
  // the cash would easily cover the amount.
  s.type("0000000001\r");
  ASSERT_TRUE(s.wait_for_text("  NICE TRY!!! "));
  EXPECT_EQ(attr_at(s, 16, 43) & 0x0F, 0x0C);
  s.run_for(5s);
  EXPECT_EQ(game::state.game.bank, 100000000);
  // Above the cash, below zero, empty: nothing moves, nothing is said.
  for (const char* answer : {"100000001\r", "-5\r", " -5\r", "\r", "ABC\r"}) {
    play(s, "d");
    play(s, answer);
    EXPECT_EQ(game::state.game.bank, 100000000) << answer;
    EXPECT_EQ(game::state.game.cash, 100000000) << answer;
  }
}

TEST(Bank, WithdrawTakesSevenDigitsAndNoMinus) {
  Session s;
  start_game(s);
  game::state.game.bank = 2000000;
  play(s, "w");
  play(s, "1000000\r");
  EXPECT_EQ(game::state.game.bank, 1000000);
  // The 500 a new game starts with plus the 1000000 withdrawn.
  EXPECT_EQ(game::state.game.cash, 1000500);
  // The first answer is eight characters worth 1, so its length alone stops it; 1000001 fits in
  // seven digits but is one more than the bank holds.
  for (const char* answer : {"00000001\r", "-5\r", " -5\r", "1000001\r", "\r"}) {
    play(s, "w");
    play(s, answer);
    EXPECT_EQ(game::state.game.bank, 1000000) << answer;
    EXPECT_EQ(game::state.game.cash, 1000500) << answer;
  }
}

TEST(Bank, RepayPartAllAndMoreThanTheDebt) {
  struct Case {
    std::int32_t cash, debt;
    const char* answer;
    std::int32_t cash_after, debt_after;
    // Whether the "don't have that much" message is expected. Unchanged money alone doesn't imply
    // it: an empty answer and -500 move nothing and are not marked as refused.
    bool refused;
  };
  // The table keeps a bare pointer into this string, so it must outlive the cases. Its 127 nines
  // are far beyond a 32-bit amount, and must count as too much rather than wrap to a small or
  // negative one.
  static const std::string kHugeAnswer(127, '9');
  const Case cases[] = {
      {20000, 15000, "20000\r", 5000, 0, false},  // only the debt is taken
      {10000, 15000, "12000\r", 10000, 15000, true},
      {10000, 15000, "10000\r", 0, 5000, false},
      {10000, 15000, "\r", 10000, 15000, false},
      {10000, 15000, "-500\r", 10000, 15000, false},  // would raise the debt
      {10000, 15000, kHugeAnswer.c_str(), 10000, 15000, true},
  };
  Session s;
  start_game(s);
  for (const Case& c : cases) {
    // Both amounts are set afresh for each case, so no case depends on the one before.
    game::state.game.cash = c.cash;
    game::state.game.debt = c.debt;
    play(s, "p");
    char owe[48];
    std::snprintf(owe, sizeof owe, "    JOHN, you owe $%d", static_cast<int>(c.debt));
    EXPECT_EQ(message_row(s, 14).substr(0, std::strlen(owe)), owe);
    EXPECT_EQ(message_row(s, 15).substr(0, 27), "    How much would you     ");
    EXPECT_EQ(message_row(s, 16).substr(0, 20), "    like to repay?  ");
    std::string answer = c.answer;
    // The Enter is held back so that the entry can be checked on screen while the prompt is still
    // open; a bare Enter becomes an empty string and skips that check.
    if (answer.back() == '\r') answer.pop_back();
    s.type(answer);
    s.run_for(100ms);
    if (!answer.empty()) {
      EXPECT_EQ(text_at(s, 16, 61, 1), answer.substr(0, 1));
      EXPECT_EQ(attr_at(s, 16, 61) & 0x0F, 0x0F) << "the entry in colour 15";
    }
    s.type("\r");
    if (c.refused) {
      ASSERT_TRUE(s.wait_for_text(" You don't have that much !"));
      auto t0 = s.elapsed();
      EXPECT_EQ(attr_at(s, 15, 42) & 0x0F, 0x0A);
      ASSERT_TRUE(s.wait_for([&] { return !s.screen_contains("that much"); }, "cleared"));
      expect_pause(s.elapsed() - t0, 2000ms);
    }
    s.run_for(5s);
    EXPECT_EQ(game::state.game.cash, c.cash_after) << c.answer;
    EXPECT_EQ(game::state.game.debt, c.debt_after) << c.answer;
    EXPECT_EQ(message_row(s, 14), blanks(38));
    EXPECT_EQ(message_row(s, 15), blanks(38));
  }
}

TEST(Bank, NoDebtAsksNothing) {
  Session s;
  start_game(s);
  // With nothing owed, P must go back to the command prompt without asking for an amount, leaving
  // the starting 500 in cash.
  game::state.game.debt = 0;
  play(s, "p");
  EXPECT_FALSE(s.screen_contains("you owe"));
  EXPECT_TRUE(s.screen_contains("your Command? >"));
  EXPECT_EQ(game::state.game.cash, 500);
}

}  // namespace
}  // namespace game_test
