// The telnet protocol on a caller's socket, spoken through libtelnet: the
// door offers to echo, to suppress go-ahead and binary both ways; what it
// does not support it refuses as the protocol asks.  IAC is escaped both
// ways.  No protocol byte ever becomes a key: a subnegotiation too long to
// keep is skipped to its end.  The data comes out as the caller sent it,
// CR NUL and CR LF included: the line folds Enter for every kind of line
// alike (line_enter.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct telnet_t;
union telnet_event_t;

namespace host {

class TelnetCodec {
 public:
  TelnetCodec();
  ~TelnetCodec();
  TelnetCodec(const TelnetCodec&) = delete;
  TelnetCodec& operator=(const TelnetCodec&) = delete;

  // The door's offers, sent when the connection opens.
  void start(std::string& wire);
  // Bytes from the caller: keys go to `keys`, protocol answers to `wire`.
  void decode(const std::uint8_t* data, std::size_t n, std::string& keys, std::string& wire);
  // Bytes for the caller, escaped into `wire`.
  void encode(const std::uint8_t* data, std::size_t n, std::string& wire);

 private:
  static void on_event(telnet_t* telnet, telnet_event_t* event, void* self);
  void take_data(const char* data, std::size_t n);

  telnet_t* telnet_ = nullptr;
  std::string* keys_ = nullptr;
  std::string* wire_ = nullptr;
  bool skipping_sb_ = false;  // an over-long subnegotiation: data up to its end is not keys
};

}  // namespace host
