// Conversion of typed amounts and configuration counts.
#include "game/money.h"

#include <cstdint>

namespace game {

std::int32_t amount_value(const char* text) {
  const char* p = text;
  while (*p == ' ') p++;
  bool negative = false;
  if (*p == '-' || *p == '+') {
    negative = *p == '-';
    p++;
  }
  // Past 2^31 the value can only saturate, so the digits stop counting there.
  constexpr std::int64_t kLimit = std::int64_t{1} << 31;
  std::int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    v = v * 10 + (*p - '0');
    if (v > kLimit) v = kLimit;
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return static_cast<std::int32_t>(v);
}

}  // namespace game
