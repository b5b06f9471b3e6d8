// What a drop file reader must leave true of the session's fields whatever
// the file held: shared by the readers' fuzz targets and the door tests that
// feed the same readers random and mutated files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace field_checks {

template <std::size_t N>
bool terminated(const char (&field)[N]) {
  return std::memchr(field, '\0', N) != nullptr;
}

// Terminated and free of control characters.
template <std::size_t N>
bool clean(const char (&field)[N]) {
  if (!terminated(field)) return false;
  for (std::size_t i = 0; field[i] != '\0'; ++i) {
    auto c = static_cast<unsigned char>(field[i]);
    if (c < ' ' || c == 127) return false;
  }
  return true;
}

inline bool in_16_bits(int n) { return n >= INT16_MIN && n <= INT16_MAX; }
inline bool is_bit(int n) { return n == 0 || n == 1; }

}  // namespace field_checks
