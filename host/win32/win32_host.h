// The host on Windows: the machine's waits are one WaitForMultipleObjects on
// the sysop's console input and the lines' events (a "descriptor" of the
// PC's interfaces is a kernel handle's value here: Windows keeps handles
// within 32 bits, so one fits an int), and its error output goes to the
// process's standard error.  What it shares with Linux's (the errors held
// while a caller is on a line, machine time hurried once the caller is gone)
// is host/system_host.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/system_host.h"

namespace host {

// A handle as the PC's interfaces carry it, and back.
int handle_number(void* handle);
void* handle_of(int number);

class Win32Host : public SystemHost {
 public:
  using SystemHost::SystemHost;
  void wait_until(std::uint64_t deadline_ns) override;
  // At once when standard error is a file or a pipe (a BBS's log), not the
  // console the sysop's view is drawn in.
  void log_error(const char* data, std::size_t n) override;
  std::string missing_console() const override;

  // An event set by the console's Ctrl handler (Ctrl-C, Ctrl-Break, the
  // window closing), so that a wait ends at once as a signal ends ppoll.
  static void wake_from_any_thread();
};

}  // namespace host
