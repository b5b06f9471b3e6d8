// `tty:COM1` and DOOR32.SYS's comm type 1 on Windows: not built yet (a COM
// port's HANDLE, with its carrier from the modem status, belongs here).
#include "host/line.h"

namespace host {

std::unique_ptr<Line> make_tty_line(const std::string&, const LineOptions&, std::string& error) {
  error = "tty: is not available in the Windows build yet";
  return nullptr;
}

std::unique_ptr<Line> make_tty_line_on_fd(int, const LineOptions&, std::string& error) {
  error = "a serial line is not available in the Windows build yet";
  return nullptr;
}

}  // namespace host
