// The host on Windows: the machine's waits are one WaitForMultipleObjects on
// the sysop's console input and the lines' events (a "descriptor" of the
// PC's interfaces is a kernel handle's value here: Windows keeps handles
// within 32 bits, so one fits an int), and its error output goes to the
// process's standard error.  Once the caller is gone, machine time runs
// faster than real time, as on Linux, so the door's carrier watch ends the
// session at once and no node is held by a door that outlived its caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/backend/host.h"

namespace host {

// A handle as the PC's interfaces carry it, and back.
int handle_number(void* handle);
void* handle_of(int number);

class Win32Host : public pc::backend::Host {
 public:
  using pc::backend::Host::Host;
  void wait_until(std::uint64_t deadline_ns) override;
  void write_error(const char* data, std::size_t n) override;
  // At once when standard error is a file or a pipe (a BBS's log), not the
  // console the sysop's view is drawn in.
  void log_error(const char* data, std::size_t n) override;
  std::string missing_console() const override;
  // Standard error is the caller's line (host/error_output.h).
  bool errors_reach_caller() const override;

  // While a caller is on a line, what goes to standard error waits until
  // the caller has gone, or the end.
  void hold_errors() { holding_errors_ = true; }
  void release_errors();

  static constexpr std::uint64_t kHurryFactor = 20;
  void hurry() { hurry_ = true; }
  bool hurrying() const { return hurry_; }

  // An event set by the console's Ctrl handler (Ctrl-C, Ctrl-Break, the
  // window closing), so that a wait ends at once as a signal ends ppoll.
  static void wake_from_any_thread();

 private:
  void write_now(const char* data, std::size_t n);

  bool hurry_ = false;
  bool holding_errors_ = false;
  std::string held_errors_;
};

}  // namespace host
