// (I)nstructions: the sysop's text file tavro.ins, paged by the door.
#pragma once

namespace game {

// Pages tavro.ins, then draw_main_screen.
void show_instructions();

}  // namespace game
