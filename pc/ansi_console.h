// The console's ANSI driver (as ANSI.SYS): it interprets the characters DOS
// function 02h hands it and draws only through INT 10h, so that whatever hooks
// the program put on INT 10h see every move.  Understood: SGR 0, 1, 5, 7,
// 30-37, 40-47 (others ignored); CUP H and f; ED J (2J clears the screen and
// homes the cursor); EL K; CUU A, CUD B, CUF C, CUB D; s and u.  Plain
// characters go out as write-character-and-attribute plus a cursor move, so
// the driver's colour reaches the BIOS; CR, LF, BS and BEL as teletype.  A
// malformed or unknown sequence is dropped, as ANSI.SYS does.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

class AnsiConsole {
 public:
  void put(std::uint8_t c);
  std::uint8_t attribute() const { return attr_; }

 private:
  std::uint8_t attr_ = 0x07;
  int state_ = 0;           // 0 text, 1 after ESC, 2 inside ESC[
  std::string params_;
  int saved_row_ = 0;
  int saved_col_ = 0;
};

}  // namespace pc
