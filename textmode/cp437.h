// Code page 437, the IBM PC's character set, as Unicode: the glyph a text
// screen cell shows for each byte, the same bytes as characters of a text
// stream (where 00h-1Fh and 7Fh stay control codes), the way back from
// Unicode, and the UTF-8 encoding and decoding that a Unicode terminal wants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace textmode {

// What a screen cell holding byte `b` shows.  The PC's font has a picture for
// every byte, the control codes included (01h a smiling face, 10h a pointer,
// 7Fh a house); 00h shows as a blank.
char32_t cp437_glyph(std::uint8_t b);

// Byte `b` as a character of a text stream: 00h-7Fh are themselves (so CR, LF,
// BEL and ESC keep their meaning), 80h-FFh the code page's letters, symbols and
// box drawings.
char32_t cp437_to_unicode(std::uint8_t b);

// The byte of code page 437 for `cp` (ASCII is itself), or -1 when the code
// page has no such character.  The pictures of the control codes map to
// nothing, so text coming back never turns into control codes.
int unicode_to_cp437(char32_t cp);

// Appends the UTF-8 form of `cp` (one to four bytes).
void append_utf8(std::string& out, char32_t cp);

// A code page 437 text turned into UTF-8, control codes kept.
std::string cp437_to_utf8(std::string_view text);

// One character from the front of a UTF-8 text.
struct Utf8Char {
  char32_t cp = 0;
  std::size_t length = 0;  // bytes taken; 0 when the text ends inside the character
  bool valid = false;      // false: a stray or malformed byte (length 1), or an overlong form
};
Utf8Char decode_utf8(std::string_view text);

}  // namespace textmode
