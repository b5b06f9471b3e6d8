// Output to both screens at once: the caller's terminal through the serial
// layer and the PC's own screen through the BIOS and the console's ANSI
// driver; the 18-entry colour table and the few ANSI sequences the door sends.
#pragma once

#include <cstdint>

#include "door/colour.h"

namespace door {

// BEL: both screens beep (the PC's console driver and the caller's terminal).
constexpr char kBell = '\a';

// The bell for whoever plays: the caller's terminal, or in a local session
// the sysop's screen.
void door_bell();

// The ANSI colour sequence of each DoorColour.
extern const char* const door_colour_table[kDoorColourCount];

void door_puts(const char* s);
void door_local_puts(const char* s);
void door_remote_puts(const char* s);
void door_ansi(const char* s);
void door_local_ansi(const char* s);
void door_putc(std::uint8_t c);
void door_newline();
// Strings up to the first null pointer.
void door_puts_list(const char* first, ...);
// At most 83 characters after formatting.
void door_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void door_color(int index);
void door_set_ansi(bool on);
void door_gotoxy(int row, int column);
void door_cls();
void door_backspace(int n);
void door_clreol();

}  // namespace door
