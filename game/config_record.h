// The configuration file: one 178-byte record, written by tavroset and read by
// tavro at every start. This header is the only thing the two programs share:
// the record's layout and field-by-field access. Text fields hold a NUL-ended
// string of at most (width - 1) characters; the bytes after the NUL are left as
// they were, so a reader stops at the first NUL or at the field's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace game {

namespace config {

constexpr std::size_t kRecordSize = 178;

struct Field {
  std::size_t offset;
  std::size_t width;
};

constexpr Field kDropFilePath{0, 25};         // path of the BBS drop file
constexpr Field kBbsName{25, 63};             // the BBS's name
constexpr Field kReserved1{88, 26};           // kept as read, never shown
constexpr Field kPlainBulletinPath{114, 25};  // plain bulletin
constexpr Field kColorBulletinPath{139, 26};  // ANSI colour bulletin
constexpr Field kReserved2{165, 5};           // kept as read, never shown
constexpr Field kMaxTopScores{170, 3};        // decimal text, 1..50
constexpr Field kMaxMoves{173, 3};            // decimal text, 20..50
constexpr Field kMaxGamesPerDay{176, 2};      // 16-bit signed, little-endian

}  // namespace config

// The whole file; a short file leaves the rest zero.
struct ConfigRecord {
  std::uint8_t bytes[config::kRecordSize] = {};
};

// The text of a field: up to the first NUL or the end of the field.
inline std::string config_text(const ConfigRecord& rec, config::Field f) {
  const char* p = reinterpret_cast<const char*>(rec.bytes + f.offset);
  return std::string(p, strnlen(p, f.width));
}

// Stores at most (width - 1) characters and the NUL; the bytes after the NUL
// keep what they held.  Returns false when the text had to be cut.
inline bool config_set_text(ConfigRecord& rec, config::Field f, const std::string& text) {
  std::size_t n = text.size() < f.width - 1 ? text.size() : f.width - 1;
  std::memcpy(rec.bytes + f.offset, text.data(), n);
  rec.bytes[f.offset + n] = 0;
  return n == text.size();
}

inline std::int16_t config_word(const ConfigRecord& rec, config::Field f) {
  return static_cast<std::int16_t>(rec.bytes[f.offset] | (rec.bytes[f.offset + 1] << 8));
}

inline void config_set_word(ConfigRecord& rec, config::Field f, std::int16_t v) {
  auto u = static_cast<std::uint16_t>(v);
  rec.bytes[f.offset] = static_cast<std::uint8_t>(u & 0xFF);
  rec.bytes[f.offset + 1] = static_cast<std::uint8_t>(u >> 8);
}

}  // namespace game
