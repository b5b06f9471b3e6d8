// The sysop's terminal: an ncurses view of the PC's 80x25 cells (code page 437
// shown as Unicode, PC attributes as colours, blink, the cursor) and a key
// reader that turns the terminal's keys into BIOS scan and ASCII codes.
#pragma once

#include <memory>

#include "pc/host/host.h"

namespace pc::host {

// The sysop's terminal on the process's controlling terminal, or nullptr when
// there is none or TAVRO_CONSOLE=none.  The view comes up at the first frame,
// so a program that fails before it draws anything leaves the terminal as it
// was; it goes down when the console is destroyed, whatever ended the run.
std::unique_ptr<Console> open_sysop_terminal();

}  // namespace pc::host
