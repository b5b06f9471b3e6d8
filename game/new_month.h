// The month's rollover, `tavro --new-month <configuration file>`: this
// month's top list becomes last month's (tavro.lms), tavro.scr starts the
// new contest empty and both bulletins show it, all while nodes may be
// playing.  It runs as a DOS program of its own, with no session and no
// caller; the sysop's cron runs it once a month.
#pragma once

namespace game {

// What start_new_month did.
enum NewMonthResult {
  kNewMonthDone = 0,         // the month moved (report: what moved)
  kNewMonthFailed = 1,       // report: why, and what was changed
  kNewMonthAlreadyDone = 2,  // this month was rolled over before; nothing changed
};

// Turns the month over for the game whose configuration file is
// config_path.  A month already rolled over (by the PC's date) is left as
// it is unless force is set.  Returns a NewMonthResult with the line that
// tells it in report (no "tavro: " before it); report holds size bytes.
int start_new_month(const char* config_path, bool force, char* report, unsigned size);

}  // namespace game
