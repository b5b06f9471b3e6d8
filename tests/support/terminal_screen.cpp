// The caller's terminal behind a small reading interface: what is the same
// whatever terminal model stands behind it.
#include "tests/support/terminal_screen.h"

#include <cstdio>
#include <utility>

#include "textmode/cp437.h"

namespace tavro::test {

namespace {

// ANSI colour numbers (red 1, green 2, yellow 3, blue 4...) to the PC's
// (blue 1, green 2, cyan 3, red 4...).
constexpr std::uint8_t kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::uint8_t kBright = 0x08;  // PC attribute: bright foreground
constexpr std::uint8_t kBlink = 0x80;   // PC attribute: blink
constexpr std::uint8_t kDefaultFg = 7;  // light grey
constexpr std::uint8_t kDefaultBg = 0;  // black

}  // namespace

std::uint8_t TerminalScreen::Cell::pc_attr() const {
  // A bright colour keeps its base and gains the intensity bit: ANSI 9 gives 9 & 7 = 1, PC red 4,
  // then 4 | 8 = 12.
  int f = fg < 0 ? kDefaultFg : kPcOfAnsi[fg & 7] | (fg >= 8 ? kBright : 0);
  // Backgrounds 8..15 fold to their base, since bit 7 of the attribute means blink.
  int b = bg < 0 ? kDefaultBg : kPcOfAnsi[bg & 7];
  if (bold) f |= kBright;
  if (reverse) std::swap(f, b);
  // Bold ANSI 3 on ANSI 4 becomes 14 on 1, so 0x1E.
  return static_cast<std::uint8_t>((b << 4) | f | (blink ? kBlink : 0));
}

void TerminalScreen::feed(std::string_view cp437) { feed_utf8(textmode::cp437_to_utf8(cp437)); }

std::string TerminalScreen::row(int r) const {
  // Trimming works on whole code points, before encoding.
  std::u32string cps;
  for (int c = 0; c < kCols; ++c) cps += cell(r, c).ch;
  while (!cps.empty() && cps.back() == U' ') cps.pop_back();
  std::string out;
  for (char32_t cp : cps) textmode::append_utf8(out, cp);
  return out;
}

// Each row is searched alone and already trimmed, so text that wraps, or ends in blanks the row
// has lost, is not found. An empty text matches row 0.
int TerminalScreen::find_row(std::string_view utf8) const {
  for (int r = 0; r < kRows; ++r) {
    if (row(r).find(utf8) != std::string::npos) return r;
  }
  return -1;
}

std::string TerminalScreen::dump() const {
  std::string out;
  for (int r = 0; r < kRows; ++r) {
    char label[8];
    std::snprintf(label, sizeof label, "%2d|", r);
    out += label;
    out += row(r);
    out += '\n';
  }
  return out;
}

}  // namespace tavro::test
