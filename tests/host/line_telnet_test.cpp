// The telnet side of a caller's socket: what the door offers, what it
// refuses, IAC both ways, the Enter key passed on as the caller's client sends
// it, and protocol bytes never turning into keys.
#include <gtest/gtest.h>

#include <string>

#include "host/line_telnet.h"

namespace {

constexpr char IAC = '\xFF', DONT = '\xFE', DO = '\xFD', WONT = '\xFC', WILL = '\xFB', SB = '\xFA', SE = '\xF0',
               NOP = '\xF1', AYT = '\xF6';
constexpr char ECHO = 1, SGA = 3, BINARY = 0, TTYPE = 24, NAWS = 31, LINEMODE = 34;

std::string s(std::initializer_list<char> bytes) { return std::string(bytes); }

struct Decoded {
  std::string keys;
  std::string wire;
};

Decoded feed(host::TelnetCodec& t, const std::string& in) {
  Decoded d;
  t.decode(reinterpret_cast<const std::uint8_t*>(in.data()), in.size(), d.keys, d.wire);
  return d;
}

// Fed whole, then one byte at a time: the same keys either way.
std::string keys_of(const std::string& in) {
  host::TelnetCodec whole;
  std::string keys = feed(whole, in).keys;
  host::TelnetCodec bytewise;
  std::string keys2;
  for (char c : in) keys2 += feed(bytewise, std::string(1, c)).keys;
  EXPECT_EQ(keys, keys2) << "split reads give other keys";
  return keys;
}

TEST(TelnetCodec, OffersEchoSuppressGoAheadAndBinaryBothWays) {
  host::TelnetCodec t;
  std::string wire;
  t.start(wire);
  EXPECT_EQ(wire, s({IAC, WILL, ECHO, IAC, WILL, SGA, IAC, WILL, BINARY, IAC, DO, BINARY}));
  // The caller's agreement needs no further answer.
  Decoded d = feed(t, s({IAC, DO, ECHO, IAC, DO, SGA, IAC, DO, BINARY, IAC, WILL, BINARY}));
  EXPECT_EQ(d.wire, "");
  EXPECT_EQ(d.keys, "");
}

TEST(TelnetCodec, RefusesWhatItDoesNotSupport) {
  host::TelnetCodec t;
  std::string wire;
  t.start(wire);
  EXPECT_EQ(feed(t, s({IAC, WILL, TTYPE})).wire, s({IAC, DONT, TTYPE}));
  EXPECT_EQ(feed(t, s({IAC, WILL, NAWS})).wire, s({IAC, DONT, NAWS}));
  EXPECT_EQ(feed(t, s({IAC, DO, LINEMODE})).wire, s({IAC, WONT, LINEMODE}));
  // The caller must not echo: the door does.
  EXPECT_EQ(feed(t, s({IAC, WILL, ECHO})).wire, s({IAC, DONT, ECHO}));
  // A refusal of what was never on is not answered (no negotiation loop).
  EXPECT_EQ(feed(t, s({IAC, WONT, NAWS, IAC, DONT, TTYPE})).wire, "");
}

// Each request is answered once, and only when it changes an option: two
// ends that disagree never loop, and a flood of requests is answered by no
// more than it asked.
TEST(TelnetCodec, AnswersAChangeOnceAndNeverLoops) {
  const struct {
    const char* what;
    std::string in;
    std::string wire;
  } cases[] = {
      {"the caller offers go-ahead suppression", s({IAC, WILL, SGA, IAC, WILL, SGA}), s({IAC, DO, SGA})},
      {"an agreed option asked again", s({IAC, DO, ECHO, IAC, DO, ECHO}), ""},
      {"the caller turns echo off, then on again", s({IAC, DO, ECHO, IAC, DONT, ECHO, IAC, DO, ECHO}),
       s({IAC, WONT, ECHO, IAC, WILL, ECHO})},
      {"the caller refuses the door's offer", s({IAC, DONT, ECHO, IAC, DONT, ECHO}), ""},
      {"binary refused by the caller stays off", s({IAC, WONT, BINARY, IAC, WONT, BINARY}), ""},
      {"binary taken, then dropped", s({IAC, WILL, BINARY, IAC, WONT, BINARY}), s({IAC, DONT, BINARY})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host::TelnetCodec t;
    std::string wire;
    t.start(wire);
    Decoded d = feed(t, c.in);
    EXPECT_EQ(d.wire, c.wire);
    EXPECT_EQ(d.keys, "");
  }
}

// A BBS that agreed telnet with the caller before handing the socket over:
// the door keeps out of the negotiation, but still takes every command out
// of the keys and escapes IAC.
TEST(TelnetCodec, AfterTheBbsNegotiatedItAnswersNothing) {
  host::TelnetCodec t(false);
  Decoded d = feed(t, s({'a', IAC, DO, ECHO, IAC, WILL, NAWS, IAC, DONT, SGA, IAC, IAC, IAC, NOP, 'b'}));
  EXPECT_EQ(d.wire, "");
  EXPECT_EQ(d.keys, s({'a', IAC, 'b'}));
  std::string wire;
  const std::uint8_t out[] = {'x', 0xFF};
  t.encode(out, sizeof out, wire);
  EXPECT_EQ(wire, s({'x', IAC, IAC}));
}

// A subnegotiation whose SE was lost ends at the next command, which is
// taken: the rest of the session is not swallowed as protocol.
TEST(TelnetCodec, ASubnegotiationWithoutItsEndStopsAtTheNextCommand) {
  host::TelnetCodec t;
  std::string wire;
  t.start(wire);
  Decoded d = feed(t, s({'a', IAC, SB, NAWS, 0, 80, IAC, WILL, TTYPE, 'b'}));
  EXPECT_EQ(d.keys, "ab");
  EXPECT_EQ(d.wire, s({IAC, DONT, TTYPE}));
  EXPECT_EQ(keys_of(s({IAC, SB, TTYPE, 1, IAC, NOP, 'y', 'e', 's'})), "yes");
}

TEST(TelnetCodec, IacIsEscapedBothWays) {
  host::TelnetCodec t;
  std::string wire;
  const std::uint8_t out[] = {'a', 0xFF, 'b', 0xFF, 0xFF};
  t.encode(out, sizeof out, wire);
  EXPECT_EQ(wire, s({'a', IAC, IAC, 'b', IAC, IAC, IAC, IAC}));
  EXPECT_EQ(keys_of(s({'x', IAC, IAC, 'y'})), s({'x', IAC, 'y'}));
}

// Enter is the line's to fold, alike on every kind of line: the codec hands
// CR NUL and CR LF on as the caller sent them, commands between them out.
TEST(TelnetCodec, EnterComesAsTheCallerSentIt) {
  const struct {
    std::string in;
    std::string keys;
  } cases[] = {
      {"ab\r\ncd", "ab\r\ncd"},
      {s({'a', '\r', '\0', 'b'}), s({'a', '\r', '\0', 'b'})},
      {s({'\r', IAC, NOP, '\n'}), "\r\n"},  // a command between CR and LF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(keys_of(c.in), c.keys);
  }
}

TEST(TelnetCodec, CommandsAmongKeysNeverBecomeKeys) {
  const struct {
    std::string in;
    std::string keys;
  } cases[] = {
      {s({'b', IAC, NOP, 'u', IAC, AYT, 'y'}), "buy"},
      {s({'1', IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE, '2'}), "12"},
      {s({'1', IAC, SB, TTYPE, 0, 'X', 'T', 'E', 'R', 'M', IAC, SE, '2'}), "12"},
      {s({'q', IAC, DO, ECHO, IAC, WILL, NAWS, 'x'}), "qx"},
      {s({IAC, SB, NAWS, IAC, IAC, 1, IAC, SE, 'k'}), "k"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(keys_of(c.in), c.keys);
  }
}

TEST(TelnetCodec, ASubnegotiationTooLongToKeepIsSkippedToItsEnd) {
  host::TelnetCodec t;
  std::string in = s({'a', IAC, SB, TTYPE});
  in += std::string(100000, 'z');
  in += s({IAC, SE, 'b'});
  std::string keys;
  // In pieces, as a flood would come.
  for (std::size_t i = 0; i < in.size(); i += 4096) keys += feed(t, in.substr(i, 4096)).keys;
  EXPECT_EQ(keys, "ab");
}

}  // namespace
