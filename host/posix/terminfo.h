// The sysop's terminal's description from the terminfo database (ncurses'
// library), read once at the view's start: strings, numbers and flags by
// their capability names.  Kept apart because <term.h> makes every
// capability's name a macro.
#pragma once

#include <string>

namespace host {

// Loads the entry that TERM names for terminal `fd`; false when there is none.
bool terminfo_load(int fd);
// A string capability, empty when the terminal has none.
std::string terminfo_string(const char* name);
// A string capability with its parameters filled in.
std::string terminfo_with(const std::string& cap, int a, int b = 0);
// A numeric capability, -1 when absent.
int terminfo_number(const char* name);
bool terminfo_flag(const char* name);

}  // namespace host
