// TAVRO_COMn values taken apart, and the ones that can be no line.
#include <gtest/gtest.h>

#include "host/line.h"

namespace {

using Kind = host::LineSetting::Kind;

struct Good {
  const char* value;
  Kind kind;
  const char* address;
  int port;
  int fd;
  const char* device;
  bool raw;
  bool utf8;
};

TEST(LineSettings, ValuesThatAreLines) {
  const Good cases[] = {
      {"none", Kind::kNone, "", 0, -1, "", false, false},
      {"stdio", Kind::kStdio, "", 0, -1, "", false, false},
      {"stdio,raw", Kind::kStdio, "", 0, -1, "", true, false},
      {"listen:2323", Kind::kListen, "", 2323, -1, "", false, false},
      {"listen:0", Kind::kListen, "", 0, -1, "", false, false},
      {"listen:0.0.0.0:23,utf8", Kind::kListen, "0.0.0.0", 23, -1, "", false, true},
      {"listen:[::1]:2323", Kind::kListen, "[::1]", 2323, -1, "", false, false},
      {"socket:5,raw,utf8", Kind::kSocket, "", 0, 5, "", true, true},
      {"tty:/dev/ttyS0", Kind::kTty, "", 0, -1, "/dev/ttyS0", false, false},
      {"tty:/dev/ttyUSB1,utf8", Kind::kTty, "", 0, -1, "/dev/ttyUSB1", false, true},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.value);
    host::LineSetting s;
    std::string error;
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
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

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

TEST(LineSettings, NoneHasNoCarrierAndSwallowsOutput) {
  std::string error;
  auto line = host::open_line("none", error);
  ASSERT_NE(line, nullptr);
  std::uint8_t b[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(line->transmit(b, 4), 4u);
  EXPECT_EQ(line->receive(b, 4), 0u);
  EXPECT_EQ(line->modem_status() & pc::modem::kDcd, 0);
  EXPECT_FALSE(line->carrier());
  EXPECT_EQ(line->wake_fd(), -1);
}

}  // namespace
