// The sysop's terminal: a view of the PC's 80x25 cells (code page 437
// shown as Unicode, PC attributes as colours, blink, the cursor) and a key
// reader that turns the terminal's keys into BIOS scan and ASCII codes
// (terminal_keys.h).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/host.h"
#include "textmode/screen.h"

namespace pc::host {

// The sysop's terminal on the process's controlling terminal, or nullptr when
// there is none or TAVRO_CONSOLE=none.  The view comes up at the first frame,
// so a program that fails before it draws anything leaves the terminal as it
// was; it goes down when the console is destroyed, whatever ended the run.
// When the controlling terminal is also the caller's line (a line on stdio
// that is this same terminal) there is no view either: it would draw on the
// caller's screen.  TAVRO_CONSOLE=/dev/pts/N puts the view on that terminal
// instead (another window's), so a sysop can watch a session on standard I/O.
std::unique_ptr<Console> open_sysop_terminal();

// The view on terminal `fd` (which it then owns), writing through `write`:
// the system's, or one a test counts.
using WriteFn = ssize_t (*)(int fd, const void* data, size_t size);
std::unique_ptr<Console> sysop_terminal_on(int fd, WriteFn write);

// Cells of one row to draw again: `length` cells from `col`.
struct CellRun {
  int row = 0;
  int col = 0;
  int length = 0;
  bool operator==(const CellRun&) const = default;
};

// What a view must do to go from the frame it shows to the next one.
struct FrameChanges {
  std::vector<CellRun> runs;    // changed cells, row by row, left to right
  bool cursor_moved = false;
  bool cursor_visibility_changed = false;
  std::uint64_t bells = 0;      // BELs written since the last frame
};

// `last` is the frame on the terminal, nullptr when nothing is drawn yet
// (every cell is then a change).
FrameChanges frame_changes(const textmode::Screen* last, const textmode::Screen& next);

}  // namespace pc::host
