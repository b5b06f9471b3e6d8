// The D, W and P commands: the Bank of Panama, which is only in Panama City,
// takes deposits, pays out withdrawals and takes repayments of the debt.
#include "game/bank.h"

#include <cstdio>
#include <cstring>

#include "door/door_session.h"
#include "door/terminal_input.h"
#include "door/terminal_output.h"
#include "game/game_state.h"
#include "game/main_screen.h"
#include "game/money.h"
#include "pc/pc.h"

namespace {

// Entries this long or longer are refused.
constexpr std::size_t kLongDeposit = 10;
constexpr std::size_t kLongWithdrawal = 8;

void bank_elsewhere(const char* first, unsigned first_ms, const char* second) {
  message_puts(15, first);
  pc::delay(first_ms);
  message_puts(15, second);
  pc::delay(2000);
  message_clear(15);
}

void ask_how_much() {
  message_goto(15);
  door_puts_list("How much, ", door_session.first_name, "? ", nullptr);
  door_input_line();
}

}  // namespace

void deposit() {
  if (!in_panama_city()) {
    bank_elsewhere("    The Bank Of Panama is ....", 1000, "you guessed it!  In Panama City.");
    return;
  }
  ask_how_much();
  if (std::strlen(input_buffer) >= kLongDeposit) {
    door_color(12);
    message_puts(16, "  NICE TRY!!! ");
    pc::delay(1200);
  } else {
    std::int32_t n = amount_value(input_buffer);
    // A negative deposit would draw on the bank, past zero: refused, as a
    // withdrawal's minus sign is.
    if (n >= 0 && n <= game_state.cash) {
      game_state.bank = money_add(game_state.bank, n);
      game_state.cash = money_sub(game_state.cash, n);
    }
  }
  message_clear(15);
}

void withdraw() {
  if (!in_panama_city()) {
    bank_elsewhere("    The Bank Of Panama is.....", 1000, "you guessed it...in Panama City!");
    return;
  }
  ask_how_much();
  if (std::strlen(input_buffer) < kLongWithdrawal && input_buffer[0] != '-') {
    std::int32_t n = amount_value(input_buffer);
    // A minus after leading blanks is refused as well.
    if (n >= 0 && n <= game_state.bank) {
      game_state.bank = money_sub(game_state.bank, n);
      game_state.cash = money_add(game_state.cash, n);
    }
  }
  message_clear(15);
}

void repay_debt() {
  if (!in_panama_city()) {
    bank_elsewhere("     The Bank Of Panama is.....", 2000, "you guessed it...in Panama City!");
    message_clear(14);
    return;
  }
  message_clear(16);
  if (game_state.debt > 0) {
    char debt_text[16];
    std::snprintf(debt_text, sizeof debt_text, "%ld", static_cast<long>(game_state.debt));
    message_goto(14);
    door_puts_list("    ", door_session.first_name, ", you owe $", debt_text, nullptr);
    message_puts(15, "    How much would you     ");
    message_puts(16, "    like to repay?  ");
    door_color(15);
    door_input_line();
    std::int32_t n = amount_value(input_buffer);
    message_clear(14);
    message_clear(15);
    message_clear(16);
    if (n > game_state.cash) {
      message_clear(14);
      message_clear(16);
      door_color(10);
      message_puts(15, " You don't have that much !      ");
      pc::delay(2000);
    } else if (n > game_state.debt) {
      game_state.cash = money_sub(game_state.cash, game_state.debt);
      game_state.debt = 0;
    } else if (n >= 0) {
      // A negative repayment would raise the debt: refused, silently.
      game_state.debt = money_sub(game_state.debt, n);
      game_state.cash = money_sub(game_state.cash, n);
    }
  }
  message_clear(15);
  message_clear(14);
}
