// The host on Linux: the machine's waits sleep in ppoll on the sysop's
// keyboard and the lines' descriptors, and its error output goes to the
// process's standard error.  Once the caller is gone, machine time runs
// faster than real time, so the door's own carrier watch (ten missed checks
// half a second apart) ends the session at once and no node is held by a
// door that outlived its caller; lock waits and pauses still take a
// little real time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "pc/backend/host.h"

namespace host {

class LinuxHost : public pc::backend::Host {
 public:
  using pc::backend::Host::Host;
  void wait_until(std::uint64_t deadline_ns) override;
  void write_error(const char* data, std::size_t n) override;
  // At once when standard error is a file or a pipe (a BBS's log): only a
  // terminal would show it over the sysop's view.
  void log_error(const char* data, std::size_t n) override;
  // Names TAVRO_CONSOLE: a local session needs the sysop's view.
  std::string missing_console() const override;
  // Standard error is the caller's line (host/error_output.h).
  bool errors_reach_caller() const override;
  // Why TAVRO_CONSOLE gave no view, for missing_console (the one line of a
  // local session's refusal); empty when it was not set to a device.
  void set_console_failure(std::string why) { console_failure_ = std::move(why); }
  // Says the console's failure on its own when nothing has said it yet.
  void say_console_failure();

  // While a caller is on a line, what goes to standard error waits: a BBS
  // that runs the door on a pseudo-terminal shows its caller whatever the
  // door writes there.  It goes out when the caller has gone, or at the end.
  void hold_errors() { holding_errors_ = true; }
  void release_errors();

  // How much faster than real time the machine runs once the caller is gone.
  static constexpr std::uint64_t kHurryFactor = 20;
  // The caller is gone: from now on waits take a kHurryFactor-th of their
  // time.  Safe to call at any time, once or more.
  void hurry() { hurry_ = true; }
  bool hurrying() const { return hurry_; }

 private:
  void write_now(const char* data, std::size_t n);

  bool hurry_ = false;
  bool holding_errors_ = false;
  mutable bool console_failure_said_ = false;
  std::string console_failure_;
  std::string held_errors_;
};

}  // namespace host
