#include "host/line_telnet.h"

#include <algorithm>

namespace host {

namespace {

namespace cmd {
constexpr std::uint8_t kSe = 240;    // end of a subnegotiation
constexpr std::uint8_t kSb = 250;    // start of a subnegotiation
constexpr std::uint8_t kWill = 251;  // the sender will use an option
constexpr std::uint8_t kWont = 252;  // the sender will not use it
constexpr std::uint8_t kDo = 253;    // the sender asks the other end to use it
constexpr std::uint8_t kDont = 254;  // the sender asks the other end not to
constexpr std::uint8_t kIac = 255;   // interpret as command; doubled, a data byte 255
}  // namespace cmd

namespace opt {
constexpr std::uint8_t kBinary = 0;  // 8-bit data both ways
constexpr std::uint8_t kEcho = 1;    // the door echoes the caller's keys
constexpr std::uint8_t kSga = 3;     // no go-ahead after each output
}  // namespace opt

// What the door agrees to: it echoes and suppresses go-ahead itself and
// sends binary; the caller may send binary and suppress go-ahead, but must
// not echo (the door does).  Everything else is refused.
bool door_may(std::uint8_t option) { return option == opt::kEcho || option == opt::kSga || option == opt::kBinary; }
bool caller_may(std::uint8_t option) { return option == opt::kSga || option == opt::kBinary; }

void send_verb(std::string& wire, std::uint8_t verb, std::uint8_t option) {
  wire.push_back(static_cast<char>(cmd::kIac));
  wire.push_back(static_cast<char>(verb));
  wire.push_back(static_cast<char>(option));
}

}  // namespace

void TelnetCodec::start(std::string& wire) {
  ask(cmd::kWill, opt::kEcho, wire);
  ask(cmd::kWill, opt::kSga, wire);
  ask(cmd::kWill, opt::kBinary, wire);
  ask(cmd::kDo, opt::kBinary, wire);
}

// An offer or a request of the door's own, remembered as asked so that the
// caller's agreement is not answered again.
void TelnetCodec::ask(std::uint8_t verb, std::uint8_t option, std::string& wire) {
  Option& side = verb == cmd::kWill ? us_[option] : him_[option];
  if (side != Option::kNo) return;
  side = Option::kWantYes;
  send_verb(wire, verb, option);
}

// The caller's WILL, WONT, DO or DONT.  A request is answered only when it
// would change the option, and a reply to the door's own question is taken
// without an answer: two ends that refuse each other never loop.
void TelnetCodec::take_verb(std::uint8_t verb, std::uint8_t option, std::string& wire) {
  if (!answers_) return;
  const bool about_caller = verb == cmd::kWill || verb == cmd::kWont;
  const bool wants_on = verb == cmd::kWill || verb == cmd::kDo;
  Option& side = about_caller ? him_[option] : us_[option];
  const std::uint8_t yes = about_caller ? cmd::kDo : cmd::kWill;
  const std::uint8_t no = about_caller ? cmd::kDont : cmd::kWont;
  if (wants_on) {
    switch (side) {
      case Option::kNo:
        if (about_caller ? caller_may(option) : door_may(option)) {
          side = Option::kYes;
          send_verb(wire, yes, option);
        } else {
          send_verb(wire, no, option);
        }
        break;
      case Option::kYes:
        break;
      case Option::kWantYes:
        side = Option::kYes;
        break;
      case Option::kWantNo:
        side = Option::kNo;  // a refusal answered by an offer: it stays off
        break;
    }
    return;
  }
  switch (side) {
    case Option::kNo:
      break;
    case Option::kYes:
      side = Option::kNo;
      send_verb(wire, no, option);
      break;
    case Option::kWantYes:
    case Option::kWantNo:
      side = Option::kNo;
      break;
  }
}

// The byte after IAC.
void TelnetCodec::take_command(std::uint8_t b, std::string& keys) {
  state_ = State::kData;
  if (b == cmd::kIac) {
    keys.push_back(static_cast<char>(b));
  } else if (b >= cmd::kWill) {
    verb_ = b;
    state_ = State::kVerb;
  } else if (b == cmd::kSb) {
    state_ = State::kSub;
  }
  // Any other command (NOP, AYT, GA, a stray SE, ...) asks nothing of the
  // door.
}

void TelnetCodec::decode(const std::uint8_t* data, std::size_t n, std::string& keys, std::string& wire) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = data[i];
    switch (state_) {
      case State::kData:
        if (b == cmd::kIac)
          state_ = State::kIac;
        else
          keys.push_back(static_cast<char>(b));
        break;
      case State::kIac:
        take_command(b, keys);
        break;
      case State::kVerb:
        take_verb(verb_, b, wire);
        state_ = State::kData;
        break;
      case State::kSub:
        // Nothing the caller could say here matters to the door: it is
        // skipped, never kept, so no length is too long.
        if (b == cmd::kIac) state_ = State::kSubIac;
        break;
      case State::kSubIac:
        if (b == cmd::kIac) {
          state_ = State::kSub;  // a data byte 255 inside it
        } else if (b == cmd::kSe) {
          state_ = State::kData;
        } else {
          // A command inside a subnegotiation: its SE was lost, so it ends
          // here and the command is taken, rather than the rest of the
          // session being swallowed.
          take_command(b, keys);
        }
        break;
    }
  }
}

void TelnetCodec::encode(const std::uint8_t* data, std::size_t n, std::string& wire) {
  // Only IAC is escaped on the way out, so bytes without one go as they are;
  // the UART hands them over mostly one by one.
  if (n == 1 && data[0] != cmd::kIac) {
    wire.push_back(static_cast<char>(data[0]));
    return;
  }
  const std::uint8_t* end = data + n;
  for (const std::uint8_t* p = data; p < end;) {
    const std::uint8_t* iac = std::find(p, end, cmd::kIac);
    wire.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(iac - p));
    if (iac == end) break;
    wire.push_back(static_cast<char>(cmd::kIac));
    wire.push_back(static_cast<char>(cmd::kIac));
    p = iac + 1;
  }
}

}  // namespace host
