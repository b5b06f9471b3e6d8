// The sysop's terminal: a view of the PC's 80x25 cells (code page 437
// shown as Unicode, PC attributes as colours, blink, the cursor) and a key
// reader that turns the terminal's keys into BIOS scan and ASCII codes
// (terminal_keys.h).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "pc/backend/host.h"
#include "textmode/screen.h"

namespace host {

// The sysop's terminal as the program holds it.
class SysopConsole : public pc::backend::Console {
 public:
  // True when the view is on the terminal that descriptor `fd` is on.
  virtual bool on_terminal(int fd) const = 0;
  // The view goes now, at the program's end, and its last frame stays on
  // the terminal's own screen as lines of text, so the session's last
  // words ("CARRIER DROPPED!", the time up) can still be read there.
  virtual void leave_last_frame() {}
};

// True when the terminal descriptor `fd` is on carries a caller's line.
using CallersTerminal = std::function<bool(int fd)>;

// The sysop's terminal on the process's controlling terminal, or nullptr when
// there is none or TAVRO_CONSOLE=none.  The view comes up at the first frame,
// so a program that fails before it draws anything leaves the terminal as it
// was; it goes down when the console is destroyed, whatever ended the run.
// A terminal that carries a caller's line (standard I/O on a pseudo-terminal
// that is also the controlling terminal, a serial device) is never the
// view or the keyboard: it would show the caller the sysop's screen and take
// his keys as the sysop's.  TAVRO_CONSOLE=/dev/pts/N puts the view on that
// terminal instead (another window's), so a sysop can watch such a session;
// when that terminal cannot be had, `failure` says why (for the sysop's
// message), and nothing is said here.
std::unique_ptr<SysopConsole> open_sysop_terminal(const CallersTerminal& callers_terminal, std::string& failure);

// The view on terminal `fd` (which it then owns), writing through `write`:
// the system's, or one a test counts.
using WriteFn = ssize_t (*)(int fd, const void* data, size_t size);
std::unique_ptr<pc::backend::Console> sysop_terminal_on(int fd, WriteFn write);

}  // namespace host
