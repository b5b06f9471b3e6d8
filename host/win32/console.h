// The sysop's view in the door's console window: the PC's 80x25 cells drawn
// with VT sequences (the console's ENABLE_VIRTUAL_TERMINAL_PROCESSING, text
// in UTF-8, on the console's alternate screen so the window's own text comes
// back at the end), the keys read with ReadConsoleInput (console_keys.h),
// and a resized window drawn again whole.
#pragma once

#include <memory>

#include "pc/backend/console.h"

namespace host {

// The sysop's view as the program holds it.
class SysopWindow : public pc::backend::Console {
 public:
  // The view goes now, at the program's end, and its last frame stays in
  // the console's own buffer as lines of text, so the session's last words
  // ("CARRIER DROPPED!", the time up) can still be read there.
  virtual void leave_last_frame() = 0;
};

// The view on the process's console, or nullptr when it has none (a BBS that
// starts the door detached) or TAVRO_CONSOLE=none.  The view comes up at the
// first frame and goes down when the console is destroyed.
std::unique_ptr<SysopWindow> open_sysop_console();

}  // namespace host
