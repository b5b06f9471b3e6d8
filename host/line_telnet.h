// The telnet protocol on a caller's socket: the door offers to echo, to
// suppress go-ahead and binary both ways; what it does not support it
// refuses as the protocol asks, and each option's state is kept both ways so
// that no answer is sent twice and no two ends loop on a refusal.  IAC is
// escaped both ways.  No protocol byte ever becomes a key: a subnegotiation
// is skipped to its end, however long, and a command is taken out of the
// data wherever it stands.  The data comes out as the caller sent it, CR NUL
// and CR LF included: the line folds Enter for every kind of line alike
// (line_enter.h).  The decoder takes one byte at a time, so what the caller
// typed never depends on where a read cut the stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

class TelnetCodec {
 public:
  // `answers`: false when the BBS has negotiated with the caller already;
  // the caller's requests are then taken out of the data unanswered.
  explicit TelnetCodec(bool answers = true) : answers_(answers) {}

  // The door's offers, sent when the connection opens.
  void start(std::string& wire);
  // Bytes from the caller: keys go to `keys`, protocol answers to `wire`.
  void decode(const std::uint8_t* data, std::size_t n, std::string& keys, std::string& wire);
  // Bytes for the caller, escaped into `wire`.
  void encode(const std::uint8_t* data, std::size_t n, std::string& wire);

  // Where an option stands on one side of the connection (the "Q method"
  // of option negotiation: a side asked and not yet answered is "wanted").
  enum class Option : std::uint8_t { kNo, kYes, kWantYes, kWantNo };

 private:
  enum class State : std::uint8_t {
    kData,    // the caller's bytes
    kIac,     // after IAC
    kVerb,    // after IAC WILL, WONT, DO or DONT: the option comes next
    kSub,     // inside a subnegotiation
    kSubIac,  // IAC inside a subnegotiation
  };

  void take_command(std::uint8_t b, std::string& keys);
  void take_verb(std::uint8_t verb, std::uint8_t option, std::string& wire);
  void ask(std::uint8_t verb, std::uint8_t option, std::string& wire);

  bool answers_;
  State state_ = State::kData;
  std::uint8_t verb_ = 0;          // the verb waiting for its option
  std::array<Option, 256> us_{};   // what the door does (WILL/WONT)
  std::array<Option, 256> him_{};  // what the caller does (DO/DONT)
};

}  // namespace host
