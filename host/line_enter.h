// The Enter key as every line hands it to the PC.  Terminals and the
// programs between them and the door send Enter as CR, CR LF, CR NUL or a
// lone LF (a telnet client's CR NUL passed on by a relay that speaks no
// telnet, a relay that turns CR into CR LF, a terminal set to send LF); the
// PC's modem would pass one CR, so each of them is one CR here.  A NUL is
// never a key: it is a terminal's filler, not something the caller typed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

class EnterKeys {
 public:
  // The caller's bytes, in order and across reads, with Enter folded to CR
  // and NULs left out, appended to `keys`.
  void take(const std::uint8_t* data, std::size_t n, std::string& keys);

 private:
  bool after_cr_ = false;  // the last byte was a CR: a LF or NUL now is its partner
};

}  // namespace host
