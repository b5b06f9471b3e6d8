// The sysop's view in the door's console window: the PC's 80x25 cells drawn
// with VT sequences (the console's ENABLE_VIRTUAL_TERMINAL_PROCESSING, text
// in UTF-8, on the console's alternate screen so the window's own text comes
// back at the end), the keys read with ReadConsoleInput (console_keys.h),
// and a resized window drawn again whole.
#pragma once

#include <memory>

#include "pc/backend/console.h"

namespace host {

// The view on the process's console, or nullptr when it has none (a BBS that
// starts the door detached) or TAVRO_CONSOLE=none.  The view comes up at the
// first frame and goes down when the console is destroyed.
std::unique_ptr<pc::backend::Console> open_sysop_console();

}  // namespace host
