// Lines a program asks for while it runs: a BBS that hands the door an open
// descriptor in its drop file (a caller's socket, a serial device) expects
// the door to talk on it.  The PC cannot open anything itself, so it holds a
// service that the host implements and the program's main installs; the
// door reaches it through pc::com_wire_descriptor (pc.h), and asks it what a
// port is wired to for the sysop's records (pc::com_line_name).  Tests
// install a fake.
#pragma once

#include <string>

namespace pc::backend {

// What the handed-over descriptor is.
enum class HandedLine {
  kSocket,  // a connected socket; the BBS has done any telnet work
  kTty,     // a serial device's descriptor
};

class LineService {
 public:
  virtual ~LineService() = default;

  // Makes descriptor `fd` the far side of COM `com` (1 to 4), as a setting
  // naming that descriptor would.  Returns 0 when the port now has its line
  // (or a setting of the sysop's for the port stands instead), nonzero when
  // the descriptor cannot be that line (wire_failure then says why).
  virtual int wire_descriptor(int com, HandedLine kind, int fd) = 0;
  // Why the last wire_descriptor for COM `com` failed, in the host's words,
  // for the program's message; empty when it has nothing to say.
  virtual std::string wire_failure(int com) const {
    (void)com;
    return {};
  }

  // What COM `com` is wired to, in the sysop's own words: the setting that
  // made its line ("listen:2323", "stdio", "tty:/dev/ttyS0"), or what the
  // drop file handed over.  Empty when the port has no line.
  virtual std::string line_name(int com) const {
    (void)com;
    return {};
  }

  // Empty when COM `com` has a far side (a setting's, or a descriptor handed
  // over); otherwise, in the host's words, what the sysop sets to give it
  // one, for the program's message.
  virtual std::string missing_line(int com) const {
    (void)com;
    return {};
  }
};

}  // namespace pc::backend
