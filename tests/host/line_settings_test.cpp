// TAVRO_COMn values taken apart, and the ones that can be no line.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "host/line.h"
#include "tests/host/line_wait.h"

namespace {

using Kind = host::LineSetting::Kind;

// One value and everything its parsing must give. A field the kind has no use for is still
// compared, and must hold its default: an empty text, port 0 or descriptor -1.
struct Good {
  const char* value;
  Kind kind;
  // Empty when the value names only a port. An IPv6 address keeps its brackets, which set its own
  // colons apart from the one before the port.
  const char* address;
  int port;
  int fd;
  const char* device;
  bool raw;
  bool utf8;
};

// Port 0 is accepted for listen, though connect refuses it in the next test. Options follow the
// argument after commas and can be combined, as in socket:5,raw,utf8.
TEST(LineSettings, ValuesThatAreLines) {
  const Good cases[] = {
      {"none", Kind::kNone, "", 0, -1, "", false, false},
      {"stdio", Kind::kStdio, "", 0, -1, "", false, false},
      {"stdio,raw", Kind::kStdio, "", 0, -1, "", true, false},
      {"listen:2323", Kind::kListen, "", 2323, -1, "", false, false},
      {"listen:0", Kind::kListen, "", 0, -1, "", false, false},
      {"listen:0.0.0.0:23,utf8", Kind::kListen, "0.0.0.0", 23, -1, "", false, true},
      {"listen:[::1]:2323", Kind::kListen, "[::1]", 2323, -1, "", false, false},
      {"connect:2323", Kind::kConnect, "", 2323, -1, "", false, false},
      {"connect:127.0.0.1:9000,raw", Kind::kConnect, "127.0.0.1", 9000, -1, "", true, false},
      {"connect:[::1]:23,utf8", Kind::kConnect, "[::1]", 23, -1, "", false, true},
      {"socket:5,raw,utf8", Kind::kSocket, "", 0, 5, "", true, true},
      {"socket:5,negotiated", Kind::kSocket, "", 0, 5, "", false, false},
      {"tty:/dev/ttyS0", Kind::kTty, "", 0, -1, "/dev/ttyS0", false, false},
      {"tty:/dev/ttyUSB1,utf8", Kind::kTty, "", 0, -1, "/dev/ttyUSB1", false, true},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.value);
    // A new setting for each value, so that nothing left by the previous one can pass for a
    // default.
    host::LineSetting s;
    std::string error;
    // Stops the test at the first value refused, since the fields would then mean nothing.
    ASSERT_TRUE(host::parse_line_setting(c.value, s, error)) << error;
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.address, c.address);
    EXPECT_EQ(s.port, c.port);
    EXPECT_EQ(s.fd, c.fd);
    EXPECT_EQ(s.device, c.device);
    EXPECT_EQ(s.options.raw, c.raw);
    EXPECT_EQ(s.options.utf8, c.utf8);
  }
}

// Kinds are matched in lower case only, a comma must be followed by a known option, and a port
// must be a plain number up to 65535. An empty address before the port's colon is malformed, not a
// short form for the default.
TEST(LineSettings, ValuesThatAreNotSayWhatIsWrong) {
  const struct {
    const char* value;
    const char* says;
  } cases[] = {
      {"", "unknown kind"},
      {"modem", "unknown kind 'modem'"},
      {"STDIO", "unknown kind"},
      {"stdio:1", "takes no argument"},
      {"stdio,fast", "unknown option 'fast'"},
      {"stdio,", "unknown option ''"},
      {"listen:", "malformed port"},
      {"listen:65536", "malformed port"},
      {"listen:-1", "malformed port"},
      {"listen:23x", "malformed port"},
      {"listen::23", "malformed address"},
      {"connect:", "malformed port"},
      {"connect:0", "malformed port '0' (expected connect:[HOST:]PORT, PORT 1 to 65535)"},
      {"connect::23", "malformed address"},
      {"socket:", "malformed descriptor"},
      {"socket:x", "malformed descriptor"},
      {"socket:-3", "malformed descriptor"},
      {"tty:", "no device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    host::LineSetting s;
    std::string error;
    EXPECT_FALSE(host::parse_line_setting(c.value, s, error));
    // Only a part of the message has to match, so a row may give a few words or, as for connect:0,
    // the reason together with the expected form.
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// open_line gives null and a reason both for values it cannot read and for devices it cannot use.
// /dev/null exists but is no terminal, and listen takes a numeric address, so localhost is
// refused. Descriptor 987 must not be open in the test process.
TEST(LineSettings, LinesThatCannotBeHad) {
  const struct {
    const char* value;
    const char* says;
  } cases[] = {
      {"socket:987", "not open"},
      {"tty:/dev/no-such-port", "no such device"},
      {"tty:/dev/null", "not a terminal"},
      {"listen:300.1.1.1:23", "malformed address"},
      {"listen:localhost:23", "malformed address"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::string error;
    EXPECT_EQ(host::open_line(c.value, error), nullptr);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// A listening socket on 127.0.0.1 and its port: where a BBS waits for its
// door to connect back.
int listener(int& port) {
  // The port is left at 0 in the zeroed address, so the system picks a free one at bind;
  // getsockname then reads which. The caller owns the returned descriptor and must close it.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(listen(fd, 1), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

std::string read_some(int fd) {
  std::string got;
  char buf[256];
  pollfd p{fd, POLLIN, 0};
  // Waits up to 500 ms for the first bytes, then only 50 ms for each further piece, so output sent
  // in several writes is gathered whole. Silence, the end of the connection or an error ends the
  // reading with what has come so far.
  while (poll(&p, 1, got.empty() ? 500 : 50) > 0) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(LineSettings, ConnectReachesTheCallerTheBbsHoldsTelnetUnlessRaw) {
  for (bool raw : {false, true}) {
    SCOPED_TRACE(raw ? "raw" : "telnet");
    int port = 0;
    int bbs = listener(port);
    std::string error;
    // The connection completes in the listener's queue before anyone accepts it, which is why one
    // thread can open the line first and accept afterwards.
    auto line = host::open_line("connect:127.0.0.1:" + std::to_string(port) + (raw ? ",raw" : ""), error);
    ASSERT_NE(line, nullptr) << error;
    int caller = accept(bbs, nullptr, nullptr);
    ASSERT_GE(caller, 0);
    EXPECT_TRUE(line->carrier());
    const std::uint8_t hello[] = {'H', 'i', 0xFF};
    // A return of 0 means that nothing was taken, so the same bytes are offered again until the
    // line accepts them.
    while (line->transmit(hello, sizeof hello) == 0) {
    }
    line->flush();
    std::string wire = read_some(caller);
    if (raw) {
      EXPECT_EQ(wire, "Hi\xFF");
    } else {  // the offers first (IAC WILL ECHO ...), then IAC doubled
      // Three bytes of the first offer and four of the escaped text are the least that can arrive;
      // the check also keeps the substr calls below within the string.
      ASSERT_GE(wire.size(), 7u);
      EXPECT_EQ(wire.substr(0, 3), "\xFF\xFB\x01");
      EXPECT_EQ(wire.substr(wire.size() - 4), "Hi\xFF\xFF");
    }
    ASSERT_EQ(write(caller, "y\r\n", 3), 3);
    EXPECT_EQ(line_wait::receive_keys(*line, 2), "y\r");
    close(caller);
    line_wait::until([&] {
      // The status is read before the carrier on every try, so that the line gets the chance to
      // notice the closed connection.
      line->modem_status();
      return !line->carrier();
    });
    EXPECT_FALSE(line->carrier()) << "the caller's end closing is the carrier gone";
    close(bbs);
  }
}

TEST(LineSettings, ConnectWithNobodyListeningSaysSo) {
  int port = 0;
  // Opening a listener and closing it at once yields a port number on which nothing listens.
  close(listener(port));
  std::string error;
  EXPECT_EQ(host::open_line("connect:" + std::to_string(port), error), nullptr);
  // The value gives only a port, and the message shows that connect then goes to 127.0.0.1.
  EXPECT_NE(error.find("cannot connect to 127.0.0.1 port " + std::to_string(port) + ": nothing listens there"),
            std::string::npos)
      << error;
}

TEST(LineSettings, NoneHasNoCarrierAndSwallowsOutput) {
  std::string error;
  auto line = host::open_line("none", error);
  ASSERT_NE(line, nullptr);
  std::uint8_t b[4] = {'a', 'b', 'c', 'd'};
  // All four bytes count as sent, so a program writing to a port without a line is not held up.
  EXPECT_EQ(line->transmit(b, 4), 4u);
  EXPECT_EQ(line->receive(b, 4), 0u);
  EXPECT_EQ(line->modem_status() & pc::backend::modem::kDcd, 0);
  EXPECT_FALSE(line->carrier());
  // There is no descriptor to wait on, as no input can arrive.
  EXPECT_EQ(line->wake_fd(), -1);
}

}  // namespace
