/*
 * Counts nanoseconds on the Windows performance counter from the moment of construction, and reads
 * the local date and time just once, as the starting point.
 */
#include "host/real_clock.h"

#include <windows.h>

namespace host {

std::uint64_t monotonic_ns() {
  // The counter's rate is fixed while the system runs, so one query serves all calls.
  static const std::uint64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<std::uint64_t>(f.QuadPart);
  }();
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  // At 10,000,000 ticks a second, 25,000,003 ticks give 2 s plus 500,000,300 ns.
  auto c = static_cast<std::uint64_t>(count.QuadPart);
  // Whole seconds and the rest apart, so the product never overflows.
  return c / frequency * 1'000'000'000ull + c % frequency * 1'000'000'000ull / frequency;
}

RealClock::RealClock() : origin_ns_(monotonic_ns()) {
  SYSTEMTIME local;
  GetLocalTime(&local);
  pc::backend::DateTime t = pc::backend::civil_from_days(
      pc::backend::days_from_civil(local.wYear, local.wMonth, local.wDay));
  t.hour = local.wHour;
  t.minute = local.wMinute;
  t.second = local.wSecond;
  // Cut, not rounded: 999 ms gives 99, never 100.
  t.hundredths = local.wMilliseconds / 10;
  set_start(t);
}

// Unlike real_ns(), this includes the skipped time.
std::uint64_t RealClock::now_ns() const { return monotonic_ns() - origin_ns_ + skipped_ns_; }

std::uint64_t RealClock::real_ns() const { return monotonic_ns() - origin_ns_; }

}  // namespace host
