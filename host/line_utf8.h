// Code page 437 toward a caller whose terminal speaks UTF-8, and UTF-8 back
// into code page 437: box drawings and accented letters survive both ways.
// Control codes pass as they are (ESC starts the door's ANSI sequences); a
// character the code page lacks, or a malformed byte, is dropped rather than
// turned into a wrong key.  A character split between two reads is joined.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

class Utf8Codec {
 public:
  void encode(const std::uint8_t* data, std::size_t n, std::string& out) const;
  void decode(const std::uint8_t* data, std::size_t n, std::string& out);

 private:
  std::string partial_;  // the start of a character whose rest has not come
};

}  // namespace host
