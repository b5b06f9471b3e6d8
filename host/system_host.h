// What the real host is on every system (host/posix/linux_host.h,
// host/win32/win32_host.h): while a caller is on a line, what goes to
// standard error waits, as a BBS that runs the door on the caller's own
// terminal would show it to the caller, and goes out when the caller has
// gone, or at the end; and once the caller is gone, machine time runs
// faster than real time, so the door's carrier watch ends the session at
// once and no node is held by a door that outlived its caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/backend/host.h"

namespace host {

class SystemHost : public pc::backend::Host {
 public:
  using pc::backend::Host::Host;
  void write_error(const char* data, std::size_t n) override;
  // Standard error is the caller's line (host/error_output.h).
  bool errors_reach_caller() const override;

  void hold_errors() { holding_errors_ = true; }
  void release_errors();

  // How much faster than real time the machine runs once the caller is gone.
  static constexpr std::uint64_t kHurryFactor = 20;
  // The caller is gone: from now on waits take a kHurryFactor-th of their
  // time.  Safe to call at any time, once or more.
  void hurry() { hurry_ = true; }
  bool hurrying() const { return hurry_; }

 private:
  bool hurry_ = false;
  bool holding_errors_ = false;
  std::string held_errors_;
};

}  // namespace host
