#include "pc/pit.h"

namespace pc {

std::uint64_t Pit::due_slow(std::uint64_t now_ns) const {
  // Ticks elapsed by now: floor(now * Hz / (divisor * 1e9)), in 128-bit so a
  // long run cannot overflow.
  auto elapsed = static_cast<std::uint64_t>(static_cast<unsigned __int128>(now_ns) * kInputHz /
                                            (static_cast<unsigned __int128>(kDivisor) * 1000000000ull));
  return elapsed > taken_ ? elapsed - taken_ : 0;
}

void Pit::drop_backlog(std::uint64_t now_ns, std::uint64_t keep) {
  std::uint64_t d = due(now_ns);
  if (d > keep) set_taken(taken_ + d - keep);
}

}  // namespace pc
