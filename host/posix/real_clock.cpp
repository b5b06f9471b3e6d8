/*
 * Counts nanoseconds on the monotonic clock from construction, when the local wall time is read
 * once for set_start, so later wall-clock changes don't move the count.
 */
#include "host/real_clock.h"

#include <time.h>

namespace host {

std::uint64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

RealClock::RealClock() : origin_ns_(monotonic_ns()) {
  timespec wall;
  clock_gettime(CLOCK_REALTIME, &wall);
  time_t now = wall.tv_sec;
  tm local;
  localtime_r(&now, &local);
  pc::backend::DateTime t = pc::backend::civil_from_days(
      pc::backend::days_from_civil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  // Cut, not rounded: 999,999,999 ns gives 99, never 100.
  t.hundredths = static_cast<int>(wall.tv_nsec / 10'000'000);
  set_start(t);
}

std::uint64_t RealClock::now_ns() const { return monotonic_ns() - origin_ns_ + skipped_ns_; }

// Leaves out skipped_ns_, which now_ns adds to the same elapsed time.
std::uint64_t RealClock::real_ns() const { return monotonic_ns() - origin_ns_; }

}  // namespace host
