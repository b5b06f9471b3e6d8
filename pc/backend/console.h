// The sysop's console as the PC sees it: a view of the 80x25 cells and a
// keyboard.  The host implements it on the sysop's terminal.
#pragma once

#include <cstdint>

#include "textmode/screen.h"

namespace pc::backend {

// One key as the BIOS keeps it: scan code in the high byte, ASCII in the low.
struct KeyEvent {
  std::uint16_t code = 0;
  bool ctrl_break = false;  // Ctrl-C / Ctrl-Break rather than a key
};

// The sysop's terminal.  A view that is not shown still keeps nothing: the
// cells live in the BIOS video model.
class Console {
 public:
  virtual ~Console() = default;
  // Draws the screen; `force` when the machine is about to sleep.
  virtual void present(const textmode::Screen& screen) = 0;
  // One key from the sysop's keyboard, if any.
  virtual bool poll_key(KeyEvent& key) = 0;
  // A descriptor that becomes readable when a key arrives, or -1.
  virtual int wake_fd() const { return -1; }
  // True while the view is up on a terminal.
  virtual bool showing() const { return false; }
  // Gives the terminal back in its normal mode for a program the PC runs on
  // it (the DOS shell) and returns the terminal's descriptor, for the
  // program's standard input, output and error; -1 when there is none.
  virtual int suspend() { return -1; }
  // Takes the terminal again after that program and draws `screen` whole.
  virtual void resume(const textmode::Screen& screen) { (void)screen; }
};

}  // namespace pc::backend
