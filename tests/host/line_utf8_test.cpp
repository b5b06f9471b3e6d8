// Code page 437 to UTF-8 and back for callers on today's terminals.
#include <gtest/gtest.h>

#include "host/line_utf8.h"

namespace {

std::string encode(const std::string& cp437) {
  host::Utf8Codec c;
  std::string out;
  c.encode(reinterpret_cast<const std::uint8_t*>(cp437.data()), cp437.size(), out);
  return out;
}

std::string decode_bytewise(const std::string& utf8) {
  host::Utf8Codec c;
  std::string out;
  for (char b : utf8) c.decode(reinterpret_cast<const std::uint8_t*>(&b), 1, out);
  return out;
}

TEST(Utf8Codec, BoxCharactersAndAccentsSurviveBothWays) {
  // A box corner, a line, a shade, e acute, n tilde, u umlaut, the ANSI colour
  // sequence and CR LF around them.
  const std::string cp437 = "\x1b[1;33m\xC9\xCD\xBB\xB0 \x82\xA4\x81\r\n";
  const std::string utf8 = encode(cp437);
  EXPECT_EQ(utf8, "\x1b[1;33m\u2554\u2550\u2557\u2591 \u00e9\u00f1\u00fc\r\n");
  EXPECT_EQ(decode_bytewise(utf8), cp437);
}

TEST(Utf8Codec, WhatTheCodePageLacksOrIsMalformedIsDropped) {
  EXPECT_EQ(decode_bytewise("a\u20acb"), "ab");      // the euro sign: not in the code page
  EXPECT_EQ(decode_bytewise("a\xC3(b"), "a(b");      // a lead byte without its continuation
  EXPECT_EQ(decode_bytewise("a\xC0\x81z"), "az");    // an overlong form
  EXPECT_EQ(decode_bytewise("\xE2\x98\xBAq"), "q");  // the face glyph is no control code
  EXPECT_EQ(decode_bytewise("\x7F\x1B\x03"), "\x7F\x1B\x03");
}

}  // namespace
