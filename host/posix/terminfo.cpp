/*
 * Looks up terminfo capabilities, turning ncurses' differing failure values into empty, -1 or
 * false; terminfo_load must succeed first.
 */
#include "host/posix/terminfo.h"

#include <curses.h>
#include <term.h>

namespace host {

bool terminfo_load(int fd) {
  int err = 0;
  // Given a null err, setupterm would print a message and exit on failure.
  return setupterm(nullptr, fd, &err) == OK;
}

std::string terminfo_string(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {};
  return s;
}

std::string terminfo_with(const std::string& cap, int a, int b) {
  if (cap.empty()) return {};
  char* s = tiparm(cap.c_str(), a, b);
  return s ? std::string(s) : std::string();
}

int terminfo_number(const char* name) {
  int n = tigetnum(name);
  return n >= 0 ? n : -1;
}

bool terminfo_flag(const char* name) { return tigetflag(name) > 0; }

}  // namespace host
