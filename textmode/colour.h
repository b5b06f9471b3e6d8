// The PC's sixteen text colours, as the low nibble of a cell's attribute
// holds them, and their numbers in ANSI's order.
#pragma once

namespace textmode {

namespace colour {
constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kGreen = 2;
constexpr int kCyan = 3;
constexpr int kRed = 4;
constexpr int kMagenta = 5;
constexpr int kBrown = 6;
constexpr int kGrey = 7;  // light grey, the BIOS's usual text
constexpr int kDarkGrey = 8;
constexpr int kLightBlue = 9;
constexpr int kLightGreen = 10;
constexpr int kLightCyan = 11;
constexpr int kLightRed = 12;
constexpr int kLightMagenta = 13;
constexpr int kYellow = 14;
constexpr int kWhite = 15;
constexpr int kBright = 8;    // the intensity bit: 8..15 are 0..7 made bright
constexpr int kBaseMask = 7;  // the colour without its intensity
}  // namespace colour

// The ANSI number (SGR 30 + n, 40 + n) of a PC colour's base, 0..7.  The PC
// counts blue, green, red where ANSI counts red, green, blue; the swap is its
// own inverse, so it also turns an ANSI number into the PC's.
constexpr int ansi_colour(int pc_colour) {
  constexpr int kSwapped[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kSwapped[pc_colour & colour::kBaseMask];
}

}  // namespace textmode
