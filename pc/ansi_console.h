// The console's ANSI driver (as ANSI.SYS): it interprets the characters DOS
// function 02h hands it and draws only through INT 10h, so that whatever hooks
// the program put on INT 10h see every move.  Understood: SGR 0, 1, 5, 7,
// 30-37, 40-47 (others ignored); CUP H and f; ED J (2J clears the screen and
// homes the cursor); EL K; CUU A, CUD B, CUF C, CUB D; s and u.  Plain
// characters go out as write-character-and-attribute plus a cursor move, so
// the driver's colour reaches the BIOS; CR, LF, BS and BEL as teletype.  A
// malformed or unknown sequence is dropped, as ANSI.SYS does.
//
// Beyond ANSI.SYS: 0J and 1J erase below and above the cursor and 1K and 2K
// the start of the line and the whole line, as a VT100 does (ANSI.SYS knows
// only 2J and K).  TAB moves to the next multiple of 8 with blanks, as DOS's
// console output expands it.  Other control bytes show as their glyphs.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

class AnsiConsole {
 public:
  void put(std::uint8_t c);
  // The attribute plain characters are written with.
  std::uint8_t attribute() const;

 private:
  enum class State { kText, kEscape, kCsi };

  void put_text(std::uint8_t c);
  void run_sequence(std::uint8_t final_byte);
  void select_rendition(const int* params, int n);

  State state_ = State::kText;
  std::string params_;     // parameter and intermediate bytes of ESC[
  bool overlong_ = false;  // more parameter bytes than any known sequence takes
  // Graphic rendition, kept apart so that reverse video can be undone.
  std::uint8_t fg_ = 7;  // PC colour 0-7: light grey
  std::uint8_t bg_ = 0;  // black
  bool bold_ = false;
  bool blink_ = false;
  bool reverse_ = false;
  int saved_row_ = 0;
  int saved_col_ = 0;
};

}  // namespace pc
