#include "host/system_host.h"

#include <algorithm>

#include "host/error_output.h"

namespace host {

namespace {

// What a session may hold back; a door that writes more than this to
// standard error while its caller plays keeps the start of it.
constexpr std::size_t kHeldErrorsMax = 64 * 1024;

}  // namespace

void SystemHost::write_error(const char* data, std::size_t n) {
  // What goes to the system's log instead (syslog, the debugger output)
  // shows the caller nothing: no need to wait there.
  if (holding_errors_ && !error_output_is_callers()) {
    held_errors_.append(data, std::min(n, kHeldErrorsMax - std::min(kHeldErrorsMax, held_errors_.size())));
    return;
  }
  write_error_output(data, n);
}

void SystemHost::release_errors() {
  holding_errors_ = false;
  std::string held;
  held.swap(held_errors_);
  write_error_output(held.data(), held.size());
}

bool SystemHost::errors_reach_caller() const { return error_output_is_callers(); }

}  // namespace host
