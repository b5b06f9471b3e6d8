/*
 * Turns a descriptor into a COM port's line and owns that line afterwards. The sysop's setting is
 * checked first, then the line is made, and only a line that was made reaches the machine.
 */
#include "host/handed_lines.h"

#include <cstdlib>
#include <string>

#include "pc/machine.h"

namespace host {

HandedLines::HandedLines(pc::Machine& machine) : machine_(machine) {}

HandedLines::~HandedLines() {
  for (int com = 1; com <= kComPorts; ++com) {
    if (lines_[com - 1] && pc::machine_running()) machine_.attach_line(com, nullptr);
  }
}

int HandedLines::wire_descriptor(int com, pc::HandedLine kind, int fd) {
  if (com < 1 || com > kComPorts) return -1;
  const std::string setting = "TAVRO_COM" + std::to_string(com);
  if (const char* value = std::getenv(setting.c_str()); value && *value) return 0;  // the sysop's wiring stands

  std::string error;
  std::unique_ptr<Line> line;
  LineOptions options;
  if (kind == pc::HandedLine::kSocket) {
    options.raw = true;
    line = make_socket_line(fd, options, error);
  } else {
    line = make_tty_line_on_fd(fd, options, error);
  }
  if (!line) {
    std::string text = "tavro: the drop file's comm handle for COM" + std::to_string(com) + ": " + error + "\n";
    machine_.host().write_error(text.data(), text.size());
    return -1;
  }
  // Attached before the move: on a second handover for the same port the assignment destroys the
  // earlier line, and by then the machine has been given the new one.
  machine_.attach_line(com, line.get());
  lines_[com - 1] = std::move(line);
  return 0;
}

}  // namespace host
