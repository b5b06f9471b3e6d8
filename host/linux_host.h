// The host on Linux: the machine's waits sleep in ppoll on the sysop's
// keyboard and the lines' descriptors, and its error output goes to the
// process's standard error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/host.h"

namespace pc::host {

class LinuxHost : public Host {
 public:
  using Host::Host;
  void wait_until(std::uint64_t deadline_ns) override;
  void write_error(const char* data, std::size_t n) override;
  // At once when standard error is a file or a pipe (a BBS's log): only a
  // terminal would show it over the sysop's view.
  void log_error(const char* data, std::size_t n) override;
};

}  // namespace pc::host
