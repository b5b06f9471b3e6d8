// libFuzzer target for what a telnet caller sends: any bytes, IAC sequences
// cut at any point, subnegotiations that never end.  The first byte picks
// where the input is cut into reads (and whether the UTF-8 option is on);
// the rest is the caller's bytes, decoded as a socket line does: telnet, then
// Enter folded to one CR, then UTF-8.  Beside what the sanitizers catch, the
// target aborts when the keys depend on how the input was cut, when a line
// feed reaches the game, when more keys come out than bytes went in, or
// when the door's answers grow beyond the commands that asked for them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/line_enter.h"
#include "host/line_telnet.h"
#include "host/line_utf8.h"

namespace {

struct Result {
  std::string keys;
  std::string wire;
};

Result run(const std::uint8_t* data, std::size_t size, std::size_t cut, bool utf8) {
  host::TelnetCodec telnet;
  host::EnterKeys enter;
  host::Utf8Codec codec;
  Result r;
  for (std::size_t at = 0; at < size;) {
    std::size_t n = cut == 0 ? size - at : std::min(cut, size - at);
    std::string data_bytes, keys;
    telnet.decode(data + at, n, data_bytes, r.wire);
    enter.take(reinterpret_cast<const std::uint8_t*>(data_bytes.data()), data_bytes.size(), keys);
    if (utf8) {
      codec.decode(reinterpret_cast<const std::uint8_t*>(keys.data()), keys.size(), r.keys);
    } else {
      r.keys += keys;
    }
    at += n;
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t cut = (data[0] & 0x7F) % 17 + 1;
  bool utf8 = data[0] & 0x80;
  ++data;
  --size;
  Result whole = run(data, size, 0, utf8);
  Result pieces = run(data, size, cut, utf8);
  if (whole.keys != pieces.keys) std::abort();
  if (whole.keys.find('\n') != std::string::npos) std::abort();
  if (whole.keys.size() > size) std::abort();
  // Every answer (three bytes) stands for a command of at least three bytes.
  if (whole.wire.size() > size) std::abort();
  return 0;
}
