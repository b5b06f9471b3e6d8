// The bank and the debt, in Panama City only: (D)eposit, (W)ithdraw and
// (P)ay on the debt.
#pragma once

namespace game {

void deposit();
void withdraw();
void repay_debt();

}  // namespace game
