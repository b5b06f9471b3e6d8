// The PC's clock: machine time from the host's monotonic clock (Linux's
// CLOCK_MONOTONIC, Windows' performance counter), the start date and time
// from the local wall clock.  host/posix/ and host/win32/ each implement it.
#pragma once

#include <cstdint>

#include "pc/backend/clock.h"

namespace host {

// The host's monotonic clock in nanoseconds, from an arbitrary start: what
// every timer of the host (the clock below, a line's reads, the sysop's Esc
// key) measures with.
std::uint64_t monotonic_ns();

// Runs at the speed of the host's monotonic clock, plus whatever fast pauses
// skipped.
class RealClock : public pc::backend::Clock {
 public:
  RealClock();
  std::uint64_t now_ns() const override;
  void advance(std::uint64_t ns) override { skipped_ns_ += ns; }
  bool is_virtual() const override { return false; }
  std::uint64_t real_ns() const override;

 private:
  std::uint64_t origin_ns_;
  std::uint64_t skipped_ns_ = 0;
};

}  // namespace host
