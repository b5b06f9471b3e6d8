/*
 * Sleeps out the machine's waits and words the messages about a missing sysop's view. A wait ends
 * at its deadline or earlier, when a watched descriptor is ready or a signal arrives, and which
 * one it was is not reported. The console failure has to be set before either method that tells of
 * it runs; both share one flag, so whichever comes first silences say_console_failure.
 */
#include "host/posix/linux_host.h"

#include "host/error_output.h"
#include "textmode/log_text.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {

void LinuxHost::wait_until(std::uint64_t deadline_ns) {
  pc::backend::Clock& clock = this->clock();
  std::uint64_t now = clock.now_ns();
  // Also keeps the unsigned subtractions below from wrapping.
  if (deadline_ns <= now) return;
  if (clock.is_virtual()) return pc::backend::Host::wait_until(deadline_ns);
  // One slot for the console plus one for each possible line descriptor, so n cannot run past the
  // end.
  pollfd fds[1 + kMaxWakeFds + kMaxWritableFds];
  int n = 0;
  if (pc::backend::Console* c = console(); c && c->wake_fd() >= 0) fds[n++] = {c->wake_fd(), POLLIN, 0};
  if (hurrying()) {
    // The lines' descriptors are left out: a gone caller's reads at their
    // end for ever and would end every wait at once.
    std::uint64_t wait_ns = (deadline_ns - now) / kHurryFactor;
    timespec ts{static_cast<time_t>(wait_ns / 1'000'000'000ull), static_cast<long>(wait_ns % 1'000'000'000ull)};
    ppoll(fds, static_cast<nfds_t>(n), &ts, nullptr);
    std::uint64_t later = clock.now_ns();
    std::uint64_t slept = later - now;
    // Credits the time really slept, not the time asked for, so a key that ends the sleep early
    // skips less. Were the factor 10, a 500 ms wait would sleep 50 ms and skip 450; woken after 5
    // ms, it would skip 45.
    std::uint64_t skip = slept * (kHurryFactor - 1);
    // An overlong sleep must not carry the clock past the deadline: 60 ms slept of that wait skips
    // 440, not 540.
    if (later + skip > deadline_ns) skip = deadline_ns > later ? deadline_ns - later : 0;
    clock.advance(skip);
    return;
  }
  for (int i = 0; i < kMaxWakeFds; ++i) {
    int w = wake_fds()[i];
    if (w >= 0) fds[n++] = {w, POLLIN, 0};
  }
  for (int i = 0; i < kMaxWritableFds; ++i) {
    int w = writable_fds()[i];
    if (w >= 0) fds[n++] = {w, POLLOUT, 0};
  }
  std::uint64_t wait_ns = deadline_ns - now;
  timespec ts{static_cast<time_t>(wait_ns / 1'000'000'000ull), static_cast<long>(wait_ns % 1'000'000'000ull)};
  ppoll(fds, static_cast<nfds_t>(n), &ts, nullptr);
}

void LinuxHost::say_console_failure() {
  if (console_failure_.empty() || console_failure_said_) return;
  console_failure_said_ = true;
  std::string line = "tavro: " + console_failure_ + "; no sysop's view\n";
  log_error(line.data(), line.size());
}

void LinuxHost::log_error(const char* data, std::size_t n) {
  // What was held goes out first, so this text does not overtake it.
  if (!::isatty(2) || error_output_is_callers()) {
    flush_log();
    write_error(data, n);
    return;
  }
  pc::backend::Host::log_error(data, n);
}

std::string LinuxHost::missing_console() const {
  if (console()) return {};
  // Said here, in the refusal's one line, and not again on its own.
  if (!console_failure_.empty()) {
    // Mutable because this const query also marks the failure as told.
    console_failure_said_ = true;
    return console_failure_ + ": no sysop's view";
  }
  const char* setting = std::getenv("TAVRO_CONSOLE");
  if (setting && std::strcmp(setting, "none") == 0) {
    return "TAVRO_CONSOLE=none: run it on a terminal without that setting, or set TAVRO_CONSOLE=/dev/pts/N to "
           "show the sysop's view on another terminal";
  }
  if (setting && *setting) return "TAVRO_CONSOLE=" + textmode::log_text(setting) + " gives no sysop's view";
  return "no terminal to show the sysop's view on: run it on a terminal, or set TAVRO_CONSOLE=/dev/pts/N to name "
         "one";
}

}  // namespace host
