// What tavroset's console shares between its OS-free half (setup/console.cpp:
// the output, the colours, the lines' text) and each system's half
// (setup/posix/console.cpp, setup/win32/console.cpp: the terminal's modes,
// the keys, the reads and the writes).
#pragma once

#include <cstddef>
#include <string>

// A line longer than this is read to its end but not kept; no field is
// longer than 62 characters.
constexpr std::size_t kMaxLine = 4096;

// The system's half: writes all of it to standard output, or as much as
// will go (nowhere to show it is no reason to stop the file work).
void console_write(const char* data, std::size_t size);
// The system's half: one byte of standard input, or -1 at its end.
int console_read_byte();

// A line of bytes from console_read_byte up to LF, the first kMaxLine of
// them kept; false at the end of the input.
bool read_byte_line(std::string& raw);
// A line as the terminal sent it (UTF-8, a CR before the LF dropped) in
// CP437.  Bytes that are not UTF-8 are kept as they are; characters CP437
// lacks become '?'.
std::string line_of_input(std::string raw);
