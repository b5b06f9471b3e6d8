// Code page 437 to Unicode and UTF-8, and back.
#include "textmode/cp437.h"

#include <gtest/gtest.h>

namespace textmode {
namespace {

TEST(Cp437, GlyphsAndTextDifferOnlyInTheControlCodes) {
  EXPECT_EQ(cp437_glyph(0x00), U' ');
  EXPECT_EQ(cp437_glyph(0x01), U'\u263A');  // smiling face
  EXPECT_EQ(cp437_glyph(0x1B), U'\u2190');  // left arrow
  EXPECT_EQ(cp437_glyph(0x7F), U'\u2302');  // house
  EXPECT_EQ(cp437_to_unicode(0x1B), U'\x1b');
  EXPECT_EQ(cp437_to_unicode(0x7F), U'\x7f');
  for (int b = 0x20; b < 0x7F; ++b) EXPECT_EQ(cp437_glyph(static_cast<std::uint8_t>(b)), static_cast<char32_t>(b));
  for (int b = 0x80; b < 0x100; ++b) {
    auto byte = static_cast<std::uint8_t>(b);
    EXPECT_EQ(cp437_glyph(byte), cp437_to_unicode(byte));
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(byte)), b);  // every upper byte comes back
  }
}

TEST(Cp437, UpperHalf) {
  EXPECT_EQ(cp437_to_unicode(0x80), U'\u00C7');  // C cedilla
  EXPECT_EQ(cp437_to_unicode(0xB0), U'\u2591');  // light shade
  EXPECT_EQ(cp437_to_unicode(0xC9), U'\u2554');  // double down and right
  EXPECT_EQ(cp437_to_unicode(0xDB), U'\u2588');  // full block
  EXPECT_EQ(cp437_to_unicode(0xE1), U'\u00DF');  // sharp s, shared with beta
  EXPECT_EQ(cp437_to_unicode(0xFE), U'\u25A0');  // black square
  EXPECT_EQ(cp437_to_unicode(0xFF), U'\u00A0');  // no-break space
  EXPECT_EQ(unicode_to_cp437(U'\u20AC'), -1);    // no euro sign
  EXPECT_EQ(unicode_to_cp437(U'\u263A'), -1);    // a control's picture stays out of text
}

TEST(Cp437, Utf8) {
  EXPECT_EQ(cp437_to_utf8("\x1b[1mA\xc9\xcd\xbb\r\n"), "\x1b[1mA\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\r\n");
  std::string s;
  append_utf8(s, U'\U0001F600');
  EXPECT_EQ(s, "\xf0\x9f\x98\x80");

  Utf8Char c = decode_utf8("\xe2\x95\x94z");
  EXPECT_TRUE(c.valid);
  EXPECT_EQ(c.cp, U'\u2554');
  EXPECT_EQ(c.length, 3u);
  EXPECT_EQ(decode_utf8("\xe2\x95").length, 0u);  // unfinished
  EXPECT_FALSE(decode_utf8("\x95z").valid);       // stray continuation
  EXPECT_EQ(decode_utf8("\x95z").length, 1u);
  EXPECT_FALSE(decode_utf8("\xc0\xaf").valid);  // overlong '/'
  Utf8Char broken = decode_utf8(
      "\xe2"
      "a");  // lead byte, then no continuation
  EXPECT_FALSE(broken.valid);
  EXPECT_EQ(broken.length, 1u);
}

}  // namespace
}  // namespace textmode
