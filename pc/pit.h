// Intel 8253/8254 timer, channel 0 only, as the BIOS leaves it: divisor 65536
// on the 1193182 Hz input, so IRQ 0 fires 18.2065 times a second.  The tick
// schedule is kept on machine time (never the wall clock): tick n falls at
// n * 65536 / 1193182 seconds.  Not modelled: the ports 40h..43h, other
// channels and modes (nothing in the door reprograms the timer).
#pragma once

#include <cstdint>

namespace pc {

class Pit {
 public:
  static constexpr std::uint64_t kInputHz = 1193182;
  static constexpr std::uint64_t kDivisor = 65536;

  // Machine time of tick number n (the first tick is n = 1), rounded up so
  // that at this time due() counts the tick: a wait until it then ends with
  // the tick taken rather than a nanosecond short of it.
  static std::uint64_t tick_time_ns(std::uint64_t n) {
    auto scaled = static_cast<unsigned __int128>(n) * kDivisor * 1000000000ull;
    return static_cast<std::uint64_t>((scaled + kInputHz - 1) / kInputHz);
  }

  // Ticks that have come due by `now_ns` and were not yet taken.  Before
  // the next tick's time this is a compare, not a division.
  std::uint64_t due(std::uint64_t now_ns) const { return now_ns < next_tick_ns_ ? 0 : due_slow(now_ns); }
  // Takes one due tick.
  void take() { set_taken(taken_ + 1); }
  // Forgets ticks that could not be delivered (the line was masked or the
  // flag was off for longer than `keep` ticks), as the real chip would.
  void drop_backlog(std::uint64_t now_ns, std::uint64_t keep);

  std::uint64_t next_tick_ns() const { return next_tick_ns_; }
  std::uint64_t ticks() const { return taken_; }

 private:
  std::uint64_t due_slow(std::uint64_t now_ns) const;
  void set_taken(std::uint64_t taken) {
    taken_ = taken;
    next_tick_ns_ = tick_time_ns(taken_ + 1);
  }

  std::uint64_t taken_ = 0;
  // The time of tick taken_ + 1, kept so that the common "nothing due" is a
  // compare.
  std::uint64_t next_tick_ns_ = tick_time_ns(1);
};

}  // namespace pc
