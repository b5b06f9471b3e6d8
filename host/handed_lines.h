// The machine's line service on Linux: a descriptor the BBS handed the door
// in its drop file becomes a COM port's line, a socket as `socket:FD,raw`
// would make it (the BBS has done the telnet work) and a serial device as
// `tty:` on that descriptor.  A port the sysop wired with TAVRO_COMn keeps
// that setting's line.  The lines live as long as the service.
#pragma once

#include <memory>

#include "host/line.h"
#include "pc/line_service.h"

namespace pc {
class Machine;
}

namespace host {

class HandedLines : public pc::LineService {
 public:
  static constexpr int kComPorts = 4;

  explicit HandedLines(pc::Machine& machine);
  ~HandedLines() override;
  HandedLines(const HandedLines&) = delete;
  HandedLines& operator=(const HandedLines&) = delete;

  // 0 when COM `com` has its line; else -1 after a message on the host's
  // standard error that names the descriptor and what is wrong with it.
  int wire_descriptor(int com, pc::HandedLine kind, int fd) override;

  // The line made for COM n, or nullptr.
  Line* line(int com) const { return com >= 1 && com <= kComPorts ? lines_[com - 1].get() : nullptr; }

 private:
  pc::Machine& machine_;
  std::unique_ptr<Line> lines_[kComPorts];
};

}  // namespace host
