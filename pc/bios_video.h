// The video BIOS (INT 10h) over an 80x25 colour text screen, page 0 only.
// Functions: 00h set mode (clears), 01h cursor shape, 02h set cursor, 03h get
// cursor, 06h scroll up / clear, 07h scroll down, 08h read character and
// attribute, 09h write character and attribute (CX times, cursor not moved),
// 0Ah write character only, 0Eh teletype (CR, LF, BS, BEL, wrap, scroll at
// the screen's bottom), 0Fh get mode.  Others answer as unsupported (nothing
// changes).  BEL is counted in the screen so the sysop's view can beep.
//
// Where this differs from a real BIOS: there is one mode (03h, 80x25 colour
// text) and one page, so the mode number in AL and the page in BH are not
// looked at; a cursor set off the screen is held at its edge (a real BIOS
// keeps the position and writes outside the page); the line a teletype scroll
// brings in is light grey on black (a real BIOS takes the attribute under the
// cursor).
#pragma once

#include <cstdint>

#include "pc/pc.h"
#include "textmode/screen.h"

namespace pc {

class Machine;

namespace cursor_shape {
constexpr std::uint16_t kDefault = 0x0607;  // underline: scan lines 6 to 7
constexpr std::uint8_t kHidden = 0x20;      // CH bit 5: no cursor
}  // namespace cursor_shape

// The control characters the teletype acts on.
namespace ascii {
constexpr std::uint8_t kBel = 0x07;  // bell: counted, nothing drawn
constexpr std::uint8_t kBs = 0x08;   // backspace: one column left, nothing erased
constexpr std::uint8_t kLf = 0x0A;   // line feed: next row, scrolling at the bottom
constexpr std::uint8_t kCr = 0x0D;   // carriage return: column 0
}  // namespace ascii

constexpr std::uint8_t kTextMode = 0x03;   // 80x25 16-colour text
constexpr std::uint8_t kPlainAttr = 0x07;  // light grey on black: cleared screens, scrolled-in lines

class BiosVideo {
 public:
  explicit BiosVideo(Machine& m) : machine_(m) {}
  void int10(Regs& r);

  const textmode::Screen& screen() const { return screen_; }
  std::uint64_t bells() const { return screen_.bells; }

 private:
  void changed();
  void clear();
  void set_cursor(int row, int col);
  void scroll(Regs& r, bool up);
  void write_cells(std::uint8_t ch, const std::uint8_t* attr, unsigned count);
  void teletype(std::uint8_t ch);
  void line_feed();

  Machine& machine_;
  textmode::Screen screen_;
  std::uint16_t cursor_shape_ = cursor_shape::kDefault;
};

}  // namespace pc
