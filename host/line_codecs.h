// What a caller's bytes go through on every line of a descriptor or socket,
// on either system: the telnet codec when the setting asks for it, Enter
// folded to one CR (line_enter.h), then the UTF-8 codec; and the other way,
// UTF-8 then telnet's escaping.  The line owns the system calls; this owns
// none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/line_enter.h"
#include "host/line_telnet.h"
#include "host/line_utf8.h"

namespace host {

class LineCodecs {
 public:
  // `negotiated`: telnet that the BBS has agreed already (nothing offered
  // or answered).
  LineCodecs(bool telnet, bool negotiated, bool utf8);

  // The door's telnet offers, when it makes its own agreement.
  void start(std::string& wire);
  // One read's bytes: keys appended to `keys`, telnet's answers to `wire`.
  // True when there are answers to send at once.
  bool decode(const std::uint8_t* data, std::size_t n, std::string& keys, std::string& wire);
  // Bytes for the caller into `wire`.
  void encode(const std::uint8_t* data, std::size_t n, std::string& wire);

 private:
  std::unique_ptr<TelnetCodec> telnet_;
  bool negotiated_;
  std::unique_ptr<Utf8Codec> utf8_;
  EnterKeys enter_;
  std::string scratch_;
  std::string keys_;  // one read's keys, Enter folded, before UTF-8 decoding
};

}  // namespace host
