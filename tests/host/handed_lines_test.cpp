// The line service on Linux: a descriptor handed over in a drop file becomes
// COM1's line (a socket taken raw, a terminal as a serial device), a
// descriptor that is neither is refused with a message naming it, and a port
// the sysop wired with TAVRO_COMn keeps that wiring.
#include "host/handed_lines.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pc/machine.h"

namespace {

// Collects what would go to the error output in a string, so the tests can compare whole messages.
// Text is appended, so a test that makes several calls must clear it between them.
class CapturingHost : public pc::host::Host {
 public:
  using pc::host::Host::Host;
  void write_error(const char* data, std::size_t n) override { error.append(data, n); }
  std::string error;
};

// The members are built in the order declared, and each needs the one before: the host takes the
// clock, the machine the host, and the line service the machine. Reordering them would pass on
// objects not yet built. TAVRO_COM1 is cleared before and after each test, so a setting from the
// shell or another test cannot decide the result.
class HandedLinesTest : public ::testing::Test {
 protected:
  void SetUp() override { ::unsetenv("TAVRO_COM1"); }
  void TearDown() override { ::unsetenv("TAVRO_COM1"); }
  pc::host::VirtualClock clock;
  CapturingHost host{clock, nullptr};
  pc::Machine m{host};
  host::HandedLines lines{m};
};

// Waits up to half a second for data and then reads once. A timeout, an end of file and a read
// error all give an empty string.
std::string read_some(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 500) <= 0) return "";
  char buf[256];
  ssize_t n = read(fd, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}

TEST_F(HandedLinesTest, SocketBecomesComOnesRawLine) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  ASSERT_EQ(lines.wire_descriptor(1, pc::HandedLine::kSocket, sv[0]), 0);
  ASSERT_NE(lines.line(1), nullptr);
  // The machine's ports count from 0 while wire_descriptor and line count from 1, so COM1 is
  // com[0].
  EXPECT_EQ(m.com[0].line(), lines.line(1));
  EXPECT_EQ(host.error, "");

  // Raw: no telnet negotiation goes out, and an IAC comes through as a byte.
  const std::uint8_t out[] = {'H', 'i', 0xFF};
  EXPECT_EQ(lines.line(1)->transmit(out, sizeof out), sizeof out);
  lines.line(1)->flush();
  EXPECT_EQ(read_some(sv[1]), "Hi\xFF");
  ASSERT_EQ(write(sv[1], "k\xFF", 2), 2);
  std::uint8_t in[8] = {};
  std::size_t got = 0;
  for (int i = 0; i < 100 && got < 2; ++i) {
    // A call may bring fewer bytes than were sent, so the results are gathered for up to 100
    // tries.
    got += lines.line(1)->receive(in + got, sizeof in - got);
    if (got < 2) usleep(1000);
  }
  EXPECT_EQ(std::string(reinterpret_cast<char*>(in), got), "k\xFF");
  close(sv[0]);
  close(sv[1]);
}

TEST_F(HandedLinesTest, TerminalBecomesASerialLine) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(lines.wire_descriptor(1, pc::HandedLine::kTty, slave), 0);
  EXPECT_EQ(m.com[0].line(), lines.line(1));
  close(master);
  close(slave);
}

TEST_F(HandedLinesTest, WrongDescriptorsAreRefusedByName) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  struct Case {
    pc::HandedLine kind;
    int fd;
    std::string said;
  };
  const Case cases[] = {
      {pc::HandedLine::kSocket, pipe_fds[0],
       "descriptor " + std::to_string(pipe_fds[0]) + " is not a connected socket"},
      {pc::HandedLine::kSocket, 999, "descriptor 999 is not open"},
      {pc::HandedLine::kTty, sv[0], "descriptor " + std::to_string(sv[0]) + ": not a terminal device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    host.error.clear();
    EXPECT_EQ(lines.wire_descriptor(1, c.kind, c.fd), -1);
    EXPECT_EQ(host.error, "tavro: the drop file's comm handle for COM1: " + c.said + "\n");
    // A refusal must leave the port without a line, so the next case starts from the same state.
    EXPECT_EQ(m.com[0].line(), nullptr);
  }
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  close(sv[0]);
  close(sv[1]);
}

TEST_F(HandedLinesTest, SysopsSettingStands) {
  ::setenv("TAVRO_COM1", "socket:5", 1);
  // Descriptor 999 would be refused if it were looked at, as the test above shows. Success with no
  // message means the setting was noticed first. No line appears either, since this call does not
  // open the one the setting names.
  EXPECT_EQ(lines.wire_descriptor(1, pc::HandedLine::kSocket, 999), 0);
  EXPECT_EQ(lines.line(1), nullptr);
  EXPECT_EQ(host.error, "");
}

}  // namespace
