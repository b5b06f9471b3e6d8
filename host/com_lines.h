// The lines of COM1..COM4 as TAVRO_COM1..TAVRO_COM4 say, opened before the
// session starts.  A setting that cannot be used is reported on standard
// error with its name, and nothing else is opened or written.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/line.h"
#include "pc/backend/line_service.h"

namespace host {

// Also the machine's line service: a descriptor the BBS names in its drop
// file (DOOR32.SYS) becomes a port's line as socket:FD or a serial device's
// descriptor would, unless the sysop's setting for that port stands.
class ComLines : public pc::backend::LineService {
 public:
  static constexpr int kPorts = 4;

  ComLines() = default;
  ~ComLines() override;
  ComLines(const ComLines&) = delete;
  ComLines& operator=(const ComLines&) = delete;

  // Opens every port's line; false after a message on standard error.
  bool open_from_environment();

  // How the program wires a line to COM n (nullptr: nothing there).
  using Attach = std::function<void(int com_number, pc::backend::ComLine* line)>;
  // Wires every port now, and later the lines handed over by the drop file.
  void attach_with(Attach attach);
  int wire_descriptor(int com, pc::backend::HandedLine kind, int fd) override;
  std::string wire_failure(int com) const override;
  // The TAVRO_COMn value that made the port's line, or what the drop file
  // handed over.
  std::string line_name(int com) const override;
  // Names the port's TAVRO_COMn and the kinds of line it may be set to.
  std::string missing_line(int com) const override;

  // The line on COM n (1..4), or nullptr when nothing is connected there.
  Line* line(int com_number) const;
  // True when some port's line runs over the terminal `fd` is on.
  bool uses_terminal(int fd) const;
  // True when descriptor `fd` is some port's line itself (Line::carries).
  bool carries(int fd) const;
  // Called with a descriptor the drop file hands over as a serial line,
  // before the line takes it: the terminal is the caller's from then on.
  void before_terminal_line(std::function<void(int fd)> hook);
  // Called once, when the first caller's line loses its carrier.  A line
  // is read only once the door uses its port (pc::Machine::attach_line),
  // so a line a local session never opens never calls it.
  void on_carrier_lost(std::function<void()> hook);

 private:
  void watch(Line& line);

  std::unique_ptr<Line> lines_[kPorts];
  std::string wired_as_[kPorts];
  std::string wire_failure_[kPorts];
  Attach attach_;
  std::function<void()> hook_;
  std::function<void(int)> before_terminal_line_;
  bool told_ = false;
};

}  // namespace host
