// The trading commands: (B)uy and (S)ell a commodity at the price row in
// force, within the cash on hand and the free hold space.
#pragma once

namespace game {

void buy_goods();
void sell_goods();

}  // namespace game
