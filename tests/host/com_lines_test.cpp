// The program's COM lines as the machine's line service: a socket handed
// over in a drop file becomes COM1's line taken raw (the BBS did the telnet
// work, and the port's name says so), a descriptor that is no socket is
// refused, and a port the sysop wired stays as it is.
#include "host/com_lines.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/host/line_wait.h"

namespace {

std::string read_some(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 500) <= 0) return "";
  char buf[256];
  ssize_t n = read(fd, buf, sizeof buf);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}

struct Wired {
  int com = 0;
  pc::backend::ComLine* line = nullptr;
};

TEST(ComLinesService, HandedSocketIsComOnesLineKeepingTheBbsTelnet) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  host::ComLines lines;
  Wired wired;
  lines.attach_with([&](int com, pc::backend::ComLine* line) {
    if (line) wired = {com, line};
  });
  ASSERT_EQ(lines.wire_descriptor(1, pc::backend::HandedLine::kSocket, sv[0]), 0);
  EXPECT_EQ(wired.com, 1);
  ASSERT_NE(wired.line, nullptr);
  EXPECT_EQ(wired.line, lines.line(1));
  // What the call log says the caller came on.
  EXPECT_EQ(lines.line_name(1), "socket:" + std::to_string(sv[0]) + ",negotiated (handed over)");
  EXPECT_EQ(lines.line_name(2), "");

  // The BBS agreed telnet with the caller: no offer goes out anew, 0xFF is
  // escaped both ways, and the caller's commands are neither keys nor
  // answered (the BBS's agreement stands).
  const std::uint8_t out[] = {'H', 'i', 0xFF};
  EXPECT_EQ(wired.line->transmit(out, sizeof out), sizeof out);
  wired.line->flush();
  EXPECT_EQ(read_some(sv[1]), "Hi\xFF\xFF");
  const char in[] = "k\xFF\xFF\xFF\xF1\xFF\xFD\x01m";  // k, 0xFF, IAC NOP, IAC DO ECHO, m
  ASSERT_EQ(write(sv[1], in, sizeof in - 1), static_cast<ssize_t>(sizeof in - 1));
  EXPECT_EQ(line_wait::receive_keys(*lines.line(1), 3), "k\xFFm");
  wired.line->flush();
  EXPECT_EQ(read_some(sv[1]), "");
  close(sv[1]);
  close(sv[0]);
}

TEST(ComLinesService, DescriptorThatIsNoSocketIsRefused) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  host::ComLines lines;
  lines.attach_with([](int, pc::backend::ComLine*) {});
  EXPECT_NE(lines.wire_descriptor(1, pc::backend::HandedLine::kSocket, fds[0]), 0);
  EXPECT_NE(lines.wire_descriptor(1, pc::backend::HandedLine::kTty, fds[0]), 0);
  EXPECT_EQ(lines.line(1), nullptr);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
