/*
 * Bytes below 0x80 pass straight through in both directions, and only the rest go through the code
 * page tables, with decoding keeping an unfinished character between calls.
 */
#include "host/line_utf8.h"

#include "textmode/cp437.h"

namespace host {

void Utf8Codec::encode(const std::uint8_t* data, std::size_t n, std::string& out) const {
  for (std::size_t i = 0; i < n; ++i) {
    if (data[i] < 0x80) {
      out.push_back(static_cast<char>(data[i]));
    } else {
      textmode::append_utf8(out, textmode::cp437_to_unicode(data[i]));
    }
  }
}

void Utf8Codec::decode(const std::uint8_t* data, std::size_t n, std::string& out) {
  partial_.append(reinterpret_cast<const char*>(data), n);
  std::string_view rest = partial_;
  while (!rest.empty()) {
    if (static_cast<unsigned char>(rest[0]) < 0x80) {
      out.push_back(rest[0]);
      rest.remove_prefix(1);
      continue;
    }
    textmode::Utf8Char c = textmode::decode_utf8(rest);
    // With E2 94 in one read and 80 in the next, the first call stops here and keeps two bytes;
    // the second decodes U+2500 and emits C4.
    if (c.length == 0) break;  // the rest comes with the next read
    rest.remove_prefix(c.length);
    if (!c.valid) continue;
    int b = textmode::unicode_to_cp437(c.cp);
    if (b >= 0) out.push_back(static_cast<char>(b));
  }
  partial_.erase(0, partial_.size() - rest.size());
}

}  // namespace host
