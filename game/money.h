// Money arithmetic and typed amounts.  Money and goods are signed 32-bit
// whole dollars and units.  Sums and products are computed in 64 bits and
// held at the ends of the 32-bit range (saturated), so a fortune never turns
// into a debt by overflow and no amount is ever undefined behaviour;
// divisions truncate toward zero (C++'s own).
#pragma once

#include <cstdint>

namespace game {

inline std::int32_t money_clamp(std::int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}
inline std::int32_t money_add(std::int32_t a, std::int32_t b) {
  return money_clamp(static_cast<std::int64_t>(a) + b);
}
inline std::int32_t money_sub(std::int32_t a, std::int32_t b) {
  return money_clamp(static_cast<std::int64_t>(a) - b);
}
inline std::int32_t money_mul(std::int32_t a, std::int32_t b) {
  return money_clamp(static_cast<std::int64_t>(a) * b);
}

// A typed amount as a decimal number: leading blanks skipped, an optional
// sign, digits up to the first non-digit; no digits gives 0.  A number
// beyond the 32-bit range is held at the nearest end of it (saturated).
std::int32_t amount_value(const char* text);

}  // namespace game
