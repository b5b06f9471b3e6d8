// The main screen: the frame, the fixed texts, the panel of cash, cargo and
// prices, and the time line.  The message rows inside it are the message
// area's (game/message_area.h); the command loop that reads the keys sits
// above it (game/command_loop.h).
#pragma once

namespace game {

void draw_main_screen();
void draw_time_line();  // the frame's last row: minutes used and left
// The panel's figures, then the command prompt on the bottom message row.
void refresh_panel();

}  // namespace game
