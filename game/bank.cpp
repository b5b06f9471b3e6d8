// The D, W and P commands: the Bank of Panama, which is only in Panama City,
// takes deposits, pays out withdrawals and takes repayments of the debt.
#include "game/bank.h"

#include <cstdio>
#include <cstring>

#include "door/door_session.h"
#include "door/terminal_input.h"
#include "door/terminal_output.h"
#include "game/game_state.h"
#include "game/message_area.h"
#include "game/money.h"
#include "game/pauses.h"
#include "pc/pc.h"

namespace game {

using namespace door;

namespace {

// Entries this long or longer are refused.
constexpr std::size_t kLongDeposit = 10;
constexpr std::size_t kLongWithdrawal = 8;

void bank_elsewhere(const char* first, unsigned first_ms, const char* second) {
  message_puts(kMessageMiddle, first);
  pc::delay(first_ms);
  message_puts(kMessageMiddle, second);
  pc::delay(kPauseLineMs);
  message_clear(kMessageMiddle);
}

void ask_how_much() {
  char prompt[kMessageWidth + 1];
  std::snprintf(prompt, sizeof prompt, "How much, %s? ", door::state.session.first_name);
  message_puts(kMessageMiddle, prompt);
  door_input_line(message_room(std::strlen(prompt)));
}

}  // namespace

void deposit() {
  if (!in_panama_city()) {
    bank_elsewhere("    The Bank Of Panama is ....", kPauseBeatMs, "you guessed it!  In Panama City.");
    return;
  }
  ask_how_much();
  if (std::strlen(door::state.input.buffer) >= kLongDeposit) {
    door_color(colour_light_red);
    message_puts(kMessageBottom, "  NICE TRY!!! ");
    pc::delay(kPauseNiceTryMs);
  } else {
    std::int32_t n = amount_value(door::state.input.buffer);
    // A negative deposit would draw on the bank, past zero: refused, as a
    // withdrawal's minus sign is.
    if (n >= 0 && n <= state.game.cash) {
      state.game.bank = money_add(state.game.bank, n);
      state.game.cash = money_sub(state.game.cash, n);
    }
  }
  message_clear(kMessageMiddle);
}

void withdraw() {
  if (!in_panama_city()) {
    bank_elsewhere("    The Bank Of Panama is.....", kPauseBeatMs, "you guessed it...in Panama City!");
    return;
  }
  ask_how_much();
  if (std::strlen(door::state.input.buffer) < kLongWithdrawal && door::state.input.buffer[0] != '-') {
    std::int32_t n = amount_value(door::state.input.buffer);
    // A minus after leading blanks is refused as well.
    if (n >= 0 && n <= state.game.bank) {
      state.game.bank = money_sub(state.game.bank, n);
      state.game.cash = money_add(state.game.cash, n);
    }
  }
  message_clear(kMessageMiddle);
}

void repay_debt() {
  if (!in_panama_city()) {
    bank_elsewhere("     The Bank Of Panama is.....", kPauseLineMs, "you guessed it...in Panama City!");
    message_clear(kMessageTop);
    return;
  }
  message_clear(kMessageBottom);
  if (state.game.debt > 0) {
    char debt_text[16];
    std::snprintf(debt_text, sizeof debt_text, "%ld", static_cast<long>(state.game.debt));
    message_goto(kMessageTop);
    door_puts_list("    ", door::state.session.first_name, ", you owe $", debt_text, nullptr);
    message_puts(kMessageMiddle, "    How much would you     ");
    static const char kRepayPrompt[] = "    like to repay?  ";
    message_puts(kMessageBottom, kRepayPrompt);
    door_color(colour_white);
    door_input_line(message_room(sizeof kRepayPrompt - 1));
    std::int32_t n = amount_value(door::state.input.buffer);
    message_clear(kMessageTop);
    message_clear(kMessageMiddle);
    message_clear(kMessageBottom);
    if (n > state.game.cash) {
      message_clear(kMessageTop);
      message_clear(kMessageBottom);
      door_color(colour_light_green);
      message_puts(kMessageMiddle, " You don't have that much !      ");
      pc::delay(kPauseLineMs);
    } else if (n > state.game.debt) {
      state.game.cash = money_sub(state.game.cash, state.game.debt);
      state.game.debt = 0;
    } else if (n >= 0) {
      // A negative repayment would raise the debt: refused, silently.
      state.game.debt = money_sub(state.game.debt, n);
      state.game.cash = money_sub(state.game.cash, n);
    }
  }
  message_clear(kMessageMiddle);
  message_clear(kMessageTop);
}

}  // namespace game
