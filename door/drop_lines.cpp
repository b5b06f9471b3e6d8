// The drop file readers' line cutter and field takers.
//
// Each line end is taken where it stands: CR LF, LF, CR, and the CR CR LF
// that a text-mode write of a CR LF file leaves each end one line, so a file
// whose editor mixed them keeps every field on its own line.
#include "door/drop_lines.h"

#include <cstdint>
#include <cstring>

#include "door/door_state.h"
#include "door/timer.h"
#include "pc/pc.h"

namespace door {

namespace {

constexpr std::size_t kFirstNameMax = 14;  // first name taken from a full name

constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;

const unsigned char kNoText[1] = {0};

// True when a line end starts at i; its length goes to *end_length.
bool line_end_at(std::size_t i, std::size_t* end_length) {
  if (state.reading.data[i] == kLf) {
    *end_length = 1;
    return true;
  }
  if (state.reading.data[i] != kCr) return false;
  std::size_t n = 1;
  if (i + 2 < state.reading.size && state.reading.data[i + 1] == kCr && state.reading.data[i + 2] == kLf) {
    n = 3;
  } else if (i + 1 < state.reading.size && state.reading.data[i + 1] == kLf) {
    n = 2;
  }
  *end_length = n;
  return true;
}

}  // namespace

DoorOpenResult drop_file_read(const char* path, unsigned char (&data)[kDropFileMaxBytes], std::size_t* size) {
  int handle = -1;
  *size = 0;
  if (pc::dos_open(path, pc::open_mode::kRead | pc::open_mode::kDenyNone, &handle) != 0) return door_cannot_open;
  // A read may stop short of what was asked; only the end of the file ends it.
  while (*size < kDropFileMaxBytes) {
    unsigned got = 0;
    if (pc::dos_read(handle, data + *size, static_cast<unsigned>(kDropFileMaxBytes - *size), &got) != 0) {
      pc::dos_close(handle);
      return door_cannot_read;
    }
    if (got == 0) break;
    *size += got;
  }
  pc::dos_close(handle);
  return door_ok;
}

// The logon time of a drop file session is the time the door started.
void drop_file_started() {
  door_time_string(state.session.start_time);
  std::memcpy(state.session.logon_time, state.session.start_time, 5);
  state.session.logon_time[5] = '\0';
  state.session.text_drop_file = true;
}

void drop_lines_start(const unsigned char* data, std::size_t size) {
  if (size > kDropFileMaxBytes) size = kDropFileMaxBytes;
  state.reading.data = size > 0 ? data : kNoText;
  state.reading.size = size;
  state.reading.pos = 0;
}

// Nothing points into the caller's bytes once they are read.
void drop_lines_end() {
  state.reading.data = kNoText;
  state.reading.size = 0;
  state.reading.pos = 0;
}

int drop_line_ends() {
  int count = 0;
  std::size_t end_length = 0;
  for (std::size_t i = 0; i < state.reading.size; ++i) {
    if (line_end_at(i, &end_length)) {
      ++count;
      i += end_length - 1;
    }
  }
  return count;
}

DropLine drop_next_line() {
  if (state.reading.pos >= state.reading.size) return {kNoText, 0};
  DropLine line{state.reading.data + state.reading.pos, state.reading.size - state.reading.pos};
  std::size_t end_length = 0;
  for (std::size_t i = state.reading.pos; i < state.reading.size; ++i) {
    if (line_end_at(i, &end_length)) {
      line.length = i - state.reading.pos;
      state.reading.pos = i + end_length;
      return line;
    }
  }
  state.reading.pos = state.reading.size;
  return line;
}

void drop_skip_lines(int count) {
  for (int i = 0; i < count; ++i) drop_next_line();
}

bool drop_is_blank(unsigned char c) { return c == ' ' || c == '\t'; }
bool drop_is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool drop_is_control(unsigned char c) { return c < ' ' || c == 127; }

DropLine drop_trimmed(DropLine line) {
  while (line.length > 0 && drop_is_blank(line.text[0])) {
    ++line.text;
    --line.length;
  }
  while (line.length > 0 && drop_is_blank(line.text[line.length - 1])) --line.length;
  return line;
}

int drop_take_number(const DropLine& line, std::size_t n) {
  std::size_t end = line.length < n ? line.length : n;
  std::size_t i = 0;
  while (i < end && drop_is_blank(line.text[i])) ++i;
  bool negative = false;
  if (i < end && (line.text[i] == '+' || line.text[i] == '-')) {
    negative = line.text[i] == '-';
    ++i;
  }
  long value = 0;
  for (; i < end && drop_is_digit(line.text[i]); ++i) {
    if (value <= INT16_MAX + 1L) value = value * 10 + (line.text[i] - '0');
  }
  if (negative) value = -value;
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<int>(value);
}

void drop_first_name_from_user_name() {
  std::size_t count = 0;
  while (count < kFirstNameMax && state.session.user_name[count] != '\0' && state.session.user_name[count] != ' ')
    ++count;
  std::memcpy(state.session.first_name, state.session.user_name, count);
  state.session.first_name[count] = '\0';
}

}  // namespace door
