// tavroset's console: a PC text console on the sysop's own terminal.  It
// keeps a current colour (one of the 16 PC colours, always on black), clears
// the screen, writes text at the cursor, reads one key without echo and one
// line with the terminal's own echo and editing.
//
// How it differs from the PC's console it stands in for:
// - Text is code page 437; the terminal is spoken to in UTF-8 both ways, so
//   the box characters show and a typed "é" is stored as the PC's 82h.
// - As on the PC, "\n" moves the cursor down without going back to column 1:
//   the tty's output processing is switched off while tavroset runs and put
//   back when it ends, whatever ends it.
// - A key that the terminal sends as several bytes (arrows, function keys,
//   Alt-letters, a non-ASCII character) comes back as one key, kKeyOther.
// - When standard input is not a terminal (a script feeding keys), a key is
//   one byte, a line runs up to LF (a CR before it is dropped) and the tty
//   settings are not touched.  The end of the input is reported, never waited
//   on.
#pragma once

#include <string>

constexpr int kKeyEof = -1;       // the input has ended
constexpr int kKeyOther = 0x100;  // a key of several bytes; no menu key is one

// Takes the terminal (when standard input is one) until con_close().
void con_open();
// Writes what is pending, resets the colour and gives the terminal back.
void con_close();

// One of the 16 PC colours (textmode/colour.h), on black.
void con_color(int pc_color);
void con_clear();
// Program text at the cursor; CR, LF and BEL act, other bytes are CP437.
void con_puts(const char* text);
void con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A stored text: every byte is shown as its CP437 character, so a control
// byte read from a file never reaches the terminal as a control.
void con_put_text(const std::string& text);
// Bytes passed as they are (a host file name, which is not CP437).
void con_put_bytes(const std::string& bytes);
void con_bell();
void con_flush();

// One key without echo: 1..255, kKeyOther or kKeyEof.
int con_getkey();
// One line up to Enter (not stored), in CP437; false at the end of input.
bool con_getline(std::string& line);
