/*
 * Turns outside text into one printable line: log_text picks which bytes to keep, then
 * append_escaped writes them, so a cut never splits a \xNN.
 */
#include "textmode/log_text.h"

namespace textmode {

namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

void append_escaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    // Unsigned, so that bytes from 80h up don't turn negative and index outside kHex.
    auto c = static_cast<unsigned char>(ch);
    if (!is_control(c)) {
      out += ch;
      continue;
    }
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
  }
}

}  // namespace

std::string log_text(std::string_view text, std::size_t max) {
  constexpr std::string_view kCut = "...";
  std::string out;
  // `max` counts bytes before escaping, and each escaped one grows to four. A limit of 5 or less
  // keeps only the start, without "..."; below 3 the subtraction further down would wrap.
  if (text.size() <= max || max <= kCut.size() + 2) {
    append_escaped(out, text.substr(0, text.size() <= max ? text.size() : max));
    return out;
  }
  // The start says where, the end which file: both are kept.
  std::size_t keep = max - kCut.size();
  std::size_t head = keep / 2;
  // The odd byte goes to the end: max 200 keeps 197, 98 in front and 99 behind.
  std::size_t tail = keep - head;
  append_escaped(out, text.substr(0, head));
  out += kCut;
  append_escaped(out, text.substr(text.size() - tail));
  return out;
}

}  // namespace textmode
