/*
 * Filters the caller's bytes in one pass, with a single flag carried from call to call.
 */
#include "host/line_enter.h"

namespace host {

namespace {

constexpr std::uint8_t kCr = '\r';
constexpr std::uint8_t kLf = '\n';
constexpr std::uint8_t kNul = 0;

}  // namespace

void EnterKeys::take(const std::uint8_t* data, std::size_t n, std::string& keys) {
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t c = data[i];
    if (c == kNul) continue;  // also between a CR and its LF
    bool partner = after_cr_ && c == kLf;
    // Cleared by the LF it swallows, so CR LF LF gives two CRs.
    after_cr_ = c == kCr;
    if (partner) continue;
    keys.push_back(static_cast<char>(c == kLf ? kCr : c));
  }
}

}  // namespace host
