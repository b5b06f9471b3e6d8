// The sysop's extended keys on the PC's own keyboard: status pages, the
// toggles, sending the caller back, the local screen on and off, chat and
// the DOS shell.  Only keyboard_poll calls sysop_key (the session hands it
// over as the input layer's handler), with keys the BIOS read from the local
// keyboard: nothing from the caller's line comes here.
#pragma once

namespace door {

// BIOS scan codes of the sysop's keys.
namespace sysop_scan {
constexpr unsigned kAltX = 0x2D;
constexpr unsigned kAltN = 0x31;
constexpr unsigned kAltH = 0x23;
constexpr unsigned kF3 = 0x3D;
constexpr unsigned kF4 = 0x3E;
constexpr unsigned kF5 = 0x3F;
constexpr unsigned kF7 = 0x41;
constexpr unsigned kF8 = 0x42;
constexpr unsigned kF9 = 0x43;
constexpr unsigned kF10 = 0x44;
}  // namespace sysop_scan

// Takes a local extended key (scan code * 256, ASCII 0); true when a sysop
// function took it, false when it goes on to the door's input.
bool sysop_key(unsigned key);
// F10: the sysop and the caller type to each other until the sysop's Esc.
void sysop_chat();
// F5: the DOS command interpreter on the sysop's terminal while the caller
// waits.
void sysop_shell();

}  // namespace door
