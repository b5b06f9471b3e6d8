// The month's rollover, `tavro --new-month <configuration file>`: this
// month's top list becomes last month's (tavro.lms), tavro.scr starts the
// new contest empty and both bulletins show it, all while nodes may be
// playing.  It runs as a DOS program of its own, with no session and no
// caller; the sysop's cron runs it once a month.
#pragma once

namespace game {
// Turns the month over for the game whose configuration file is
// config_path.  Returns 0 with the line that says what was done in report,
// or 1 with the reason (no "tavro: " before it).  report holds size bytes.
int start_new_month(const char* config_path, char* report, unsigned size);

}  // namespace game
