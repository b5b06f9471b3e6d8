// The host on Linux: the machine's waits sleep in ppoll on the sysop's
// keyboard and the lines' descriptors, and its error output goes to the
// process's standard error, held while a caller is on a line
// (host/system_host.h).  Once the caller is gone, machine time runs faster
// than real time, so the door's own carrier watch (ten missed checks half a
// second apart) ends the session at once; lock waits and pauses still take
// a little real time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "host/system_host.h"

namespace host {

class LinuxHost : public SystemHost {
 public:
  using SystemHost::SystemHost;
  void wait_until(std::uint64_t deadline_ns) override;
  // At once when standard error is a file or a pipe (a BBS's log): only a
  // terminal would show it over the sysop's view.
  void log_error(const char* data, std::size_t n) override;
  // Names TAVRO_CONSOLE: a local session needs the sysop's view.
  std::string missing_console() const override;
  // Why TAVRO_CONSOLE gave no view, for missing_console (the one line of a
  // local session's refusal); empty when it was not set to a device.
  void set_console_failure(std::string why) { console_failure_ = std::move(why); }
  // Says the console's failure on its own when nothing has said it yet.
  void say_console_failure();

 private:
  mutable bool console_failure_said_ = false;
  std::string console_failure_;
};

}  // namespace host
