// `connect:` on Windows: not built yet (a Winsock connection belongs here).
#include "host/line.h"

namespace host {

std::unique_ptr<Line> make_connect_line(const std::string&, int, const LineOptions&, std::string& error) {
  error = "connect: is not available in the Windows build yet";
  return nullptr;
}

}  // namespace host
