// What the drop file readers share: the first bytes of the file cut into
// lines by one rule for line ends, and the takers of a line's fields.
#pragma once

#include <cstddef>

#include "door/door_state.h"

namespace door {

constexpr std::size_t kDropFileMaxBytes = 4095;  // what the door ever looks at

struct DropLine {
  const unsigned char* text;
  std::size_t length;
};

// Reads the first kDropFileMaxBytes of the file into data.  Returns door_ok,
// door_cannot_open or door_cannot_read.
DoorOpenResult drop_file_read(const char* path, unsigned char (&data)[kDropFileMaxBytes], std::size_t* size);

// The session's clock texts and text_drop_file mark, once a file is read.
void drop_file_started();

// Starts cutting data into lines (at most its first kDropFileMaxBytes); CR LF,
// LF, CR and CR CR LF each end one line.  drop_lines_end lets go of the data.
void drop_lines_start(const unsigned char* data, std::size_t size);
void drop_lines_end();
// The line ends in the data being cut.
int drop_line_ends();
// The next line without its line end; past the data, an empty line.
DropLine drop_next_line();
void drop_skip_lines(int count);

bool drop_is_blank(unsigned char c);
bool drop_is_digit(unsigned char c);
bool drop_is_control(unsigned char c);

// The line without the blanks around it.
DropLine drop_trimmed(DropLine line);

// The first n characters, cut to what the field holds; controls is
// kDropControls (left out) or kKeepControls.
constexpr int kDropControls = 0;
constexpr int kKeepControls = 1;
template <std::size_t N>
void drop_take_text(const DropLine& line, std::size_t n, char (&field)[N], int controls = kDropControls) {
  std::size_t end = line.length < n ? line.length : n;
  std::size_t at = 0;
  for (std::size_t i = 0; i < end && at < N - 1; ++i) {
    if (controls == kKeepControls || !drop_is_control(line.text[i])) field[at++] = static_cast<char>(line.text[i]);
  }
  field[at] = '\0';
}

// The decimal number that begins the first n characters (blanks and a sign
// allowed), held to the 16-bit range rather than wrapped; 0 when there is none.
int drop_take_number(const DropLine& line, std::size_t n);

// The session's first name: the user name up to its first blank.
void drop_first_name_from_user_name();

}  // namespace door
