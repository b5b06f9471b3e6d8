// `socket:HANDLE` and DOOR32.SYS's comm type 2 on Windows: not built yet (the
// inherited SOCKET, duplicated into the door's own process, belongs here).
#include "host/line.h"

namespace host {

std::unique_ptr<Line> make_socket_line(int, const LineOptions&, std::string& error) {
  error = "a socket line is not available in the Windows build yet";
  return nullptr;
}

}  // namespace host
