#include "host/win32/win32_host.h"

#include "host/error_output.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

HANDLE wake_event() {
  static HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return event;
}

// Milliseconds for WaitForMultipleObjects, rounded up so a wait never ends
// before its deadline.
DWORD wait_ms(std::uint64_t ns) {
  std::uint64_t ms = (ns + 999'999) / 1'000'000;
  return static_cast<DWORD>(std::min<std::uint64_t>(ms, INFINITE - 1));
}

}  // namespace

int handle_number(void* handle) { return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)); }

void* handle_of(int number) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(number)); }

void Win32Host::wake_from_any_thread() { SetEvent(wake_event()); }

void Win32Host::wait_until(std::uint64_t deadline_ns) {
  pc::backend::Clock& clock = this->clock();
  std::uint64_t now = clock.now_ns();
  if (deadline_ns <= now) return;
  if (clock.is_virtual()) return pc::backend::Host::wait_until(deadline_ns);
  HANDLE handles[2 + kMaxWakeFds + kMaxWritableFds];
  DWORD n = 0;
  handles[n++] = wake_event();
  if (pc::backend::Console* c = console(); c && c->wake_fd() >= 0) handles[n++] = handle_of(c->wake_fd());
  if (hurrying()) {
    // The lines' events are left out: a gone caller's is set for ever and
    // would end every wait at once.
    std::uint64_t ns = (deadline_ns - now) / kHurryFactor;
    WaitForMultipleObjects(n, handles, FALSE, wait_ms(ns));
    std::uint64_t later = clock.now_ns();
    std::uint64_t skip = (later - now) * (kHurryFactor - 1);
    if (later + skip > deadline_ns) skip = deadline_ns > later ? deadline_ns - later : 0;
    clock.advance(skip);
    return;
  }
  // A line's event stands for input and for room to write alike: each
  // handle once, as WaitForMultipleObjects asks.
  auto add = [&](int number) {
    if (number < 0) return;
    HANDLE h = handle_of(number);
    for (DWORD i = 0; i < n; ++i) {
      if (handles[i] == h) return;
    }
    handles[n++] = h;
  };
  for (int i = 0; i < kMaxWakeFds; ++i) add(wake_fds()[i]);
  for (int i = 0; i < kMaxWritableFds; ++i) add(writable_fds()[i]);
  WaitForMultipleObjects(n, handles, FALSE, wait_ms(deadline_ns - now));
}

void Win32Host::log_error(const char* data, std::size_t n) {
  DWORD mode;
  if (!GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) || error_output_is_callers()) {
    flush_log();
    write_error(data, n);
    return;
  }
  pc::backend::Host::log_error(data, n);
}

std::string Win32Host::missing_console() const {
  if (console()) return {};
  const char* setting = std::getenv("TAVRO_CONSOLE");
  if (setting && std::strcmp(setting, "none") == 0) {
    return "TAVRO_CONSOLE=none: run it in a console window without that setting";
  }
  return "no console window to show the sysop's view in: run it from a console (cmd.exe), or have the BBS give "
         "the door a console of its own";
}

}  // namespace host
