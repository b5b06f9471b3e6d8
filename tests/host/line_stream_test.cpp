// Lines on real descriptors: a socketpair stands for a caller's telnet
// connection, a pseudo-terminal for a serial device.  What the far side
// reads and writes is what a caller's client would.
// POSIX only (sockets, pseudo-terminals); the Windows stdio line over pipes
// is tests/host/win32/line_stdio_test.cpp's.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/line.h"
#include "host/posix/line_stream.h"
#include "tests/host/line_wait.h"

namespace {

// Everything the far side can read now, waiting up to `ms` for the first byte.
std::string drain(int fd, int ms = 200) {
  std::string got;
  char buf[65536];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, got.empty() ? ms : 0) > 0) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return got;
}

using line_wait::receive_keys;

void send_text(host::Line& line, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    done += line.transmit(reinterpret_cast<const std::uint8_t*>(text.data()) + done, text.size() - done);
  }
}

struct SocketPair {
  int door = -1, caller = -1;
  SocketPair() {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    door = sv[0];
    caller = sv[1];
  }
  ~SocketPair() {
    close(door);
    if (caller >= 0) close(caller);
  }
};

std::unique_ptr<host::Line> socket_line(int fd, host::LineOptions options = {}) {
  std::string error;
  auto line = host::make_socket_line(fd, options, error);
  EXPECT_NE(line, nullptr) << error;
  return line;
}

TEST(SocketLine, TelnetBothWaysWithOutputGatheredUntilFlush) {
  SocketPair sp;
  auto line = socket_line(sp.door);
  send_text(*line, std::string("Hello \xFF") + "\r\n");
  EXPECT_EQ(drain(sp.caller, 20), "") << "nothing leaves before the flush";
  line->flush();
  std::string wire = drain(sp.caller);
  // The offers first, then the text with IAC doubled.
  EXPECT_EQ(wire.substr(0, 3), "\xFF\xFB\x01");
  EXPECT_EQ(wire.substr(12), std::string("Hello \xFF\xFF") + "\r\n");

  EXPECT_EQ(line->writable_fd(), -1) << "all written: nothing to wait for";
  EXPECT_EQ(line->wake_fd(), sp.door);
  std::string keys =
      "b\xFF\xF1"
      "2\r\n\xFF\xFF";
  ASSERT_EQ(write(sp.caller, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  EXPECT_EQ(receive_keys(*line, 4), "b2\r\xFF");
  EXPECT_TRUE(line->carrier());
  EXPECT_EQ(line->modem_status(), pc::backend::modem::kDcd | pc::backend::modem::kDsr | pc::backend::modem::kCts);
}

TEST(SocketLine, RawTakesBytesAsTheyAreButEnter) {
  SocketPair sp;
  auto line = socket_line(sp.door, {.raw = true});
  send_text(*line, "A\xFF\r\n");
  line->flush();
  EXPECT_EQ(drain(sp.caller), "A\xFF\r\n");
  ASSERT_EQ(write(sp.caller, "\xFF\x7F\r\n", 4), 4);
  EXPECT_EQ(receive_keys(*line, 3), "\xFF\x7F\r");
}

// However Enter comes (a telnet client's CR NUL, a relay's CR LF, a terminal
// sending LF), it is one CR, and a NUL is no key, on every kind of line and
// however the reads cut it.
TEST(StreamLine, EnterIsOneCrAndANulNoKeyOnEveryKindOfLine) {
  const struct {
    std::string in;
    std::string keys;
  } cases[] = {
      {"ab\r\ncd", "ab\rcd"},
      {std::string("a\r\0b", 4), "a\rb"},
      {"a\nb", "a\rb"},
      {"a\rb", "a\rb"},
      {"\r\r\n\n", "\r\r\r"},
      {"\r\n\r\n", "\r\r"},
      {std::string("\0"
                   "1\0"
                   "2",
                   4),
       "12"},
      {std::string("y\r\0\n", 4), "y\r"},  // a relay's CR LF after a client's CR NUL
  };
  enum class Kind { kTelnet, kRawSocket, kPipe, kTerminal };
  for (Kind kind : {Kind::kTelnet, Kind::kRawSocket, Kind::kPipe, Kind::kTerminal}) {
    for (bool bytewise : {false, true}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << (bytewise ? " bytewise " : " ")
                                        << testing::PrintToString(c.in));
        int door_in = -1, door_out = -1, caller = -1, extra = -1;
        std::unique_ptr<host::Line> line;
        std::string error;
        if (kind == Kind::kTelnet || kind == Kind::kRawSocket) {
          int sv[2];
          ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
          door_in = sv[0];
          caller = sv[1];
          line = host::make_socket_line(door_in, {.raw = kind == Kind::kRawSocket}, error);
        } else if (kind == Kind::kPipe) {
          int keys[2], screen[2];
          ASSERT_EQ(pipe2(keys, O_NONBLOCK), 0);
          ASSERT_EQ(pipe2(screen, O_NONBLOCK), 0);
          door_in = keys[0];
          caller = keys[1];
          door_out = screen[1];
          extra = screen[0];
          host::StreamLine::Setup setup;
          setup.in_fd = door_in;
          setup.out_fd = door_out;
          line = std::make_unique<host::StreamLine>(setup);
        } else {
          int master = -1, slave = -1;
          ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
          door_in = slave;
          caller = master;
          line = host::make_tty_line_on_fd(slave, {}, error);
        }
        ASSERT_NE(line, nullptr) << error;
        if (bytewise) {
          std::string got;
          // Each byte is read off the descriptor on its own before the next
          // is written.
          for (char ch : c.in) {
            ASSERT_EQ(write(caller, &ch, 1), 1);
            line_wait::until([&] {
              line_wait::take(*line, got);
              return line_wait::unread(door_in) == 0;
            });
          }
          got += receive_keys(*line, c.keys.size() > got.size() ? c.keys.size() - got.size() : 0);
          EXPECT_EQ(got, c.keys);
        } else {
          ASSERT_EQ(write(caller, c.in.data(), c.in.size()), static_cast<ssize_t>(c.in.size()));
          EXPECT_EQ(receive_keys(*line, c.keys.size()), c.keys);
        }
        line.reset();
        for (int fd : {door_in, door_out, caller, extra}) {
          if (fd >= 0) close(fd);
        }
      }
    }
  }
}

// RTS down is the PC's "no more now": the descriptor is left unread and out
// of the machine's sleep, and what the caller sent comes once RTS is up, in
// order, one byte a look.
TEST(SocketLine, RtsDownLeavesTheCallersBytesWaitingInOrder) {
  SocketPair sp;
  auto line = socket_line(sp.door, {.raw = true});
  line->set_modem_control(true, false);
  EXPECT_EQ(line->wake_fd(), -1);
  std::string sent;
  for (int i = 0; i < 3000; ++i) sent += static_cast<char>('A' + i % 26);
  ASSERT_EQ(write(sp.caller, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  std::uint8_t buf[16];
  usleep(2000);  // a read of the descriptor is due by now
  EXPECT_EQ(line->receive(buf, sizeof buf), 0u);
  EXPECT_EQ(line_wait::unread(sp.door), static_cast<int>(sent.size())) << "the bytes wait in the kernel";
  EXPECT_EQ(line->modem_status() & pc::backend::modem::kDcd, pc::backend::modem::kDcd);
  line->set_modem_control(true, true);
  EXPECT_EQ(line->wake_fd(), sp.door);
  std::string got;
  line_wait::until([&] {
    EXPECT_LE(line_wait::take(*line, got), 1u);
    return got.size() >= sent.size();
  });
  EXPECT_EQ(got, sent);

  // A caller who hangs up while the PC takes no more is gone at once, the
  // bytes he left unread.
  ASSERT_EQ(write(sp.caller, "more", 4), 4);
  line->set_modem_control(true, false);
  close(sp.caller);
  sp.caller = -1;
  line_wait::until([&] {
    line->modem_status();
    return !line->carrier();
  });
  EXPECT_FALSE(line->carrier());
}

TEST(SocketLine, Utf8OverTelnet) {
  SocketPair sp;
  auto line = socket_line(sp.door, {.raw = false, .utf8 = true});
  drain(sp.caller, 0);
  send_text(*line, "\xC9\xCD\x82");
  line->flush();
  std::string wire = drain(sp.caller);
  EXPECT_EQ(wire.substr(wire.size() - 8), "\u2554\u2550\u00e9");
  std::string keys = "\u00e9\u2591";
  ASSERT_EQ(write(sp.caller, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  EXPECT_EQ(receive_keys(*line, 2), "\x82\xB0");
}

TEST(SocketLine, ASlowReaderGetsEveryByteWithoutTheLineGrowingWithoutBound) {
  SocketPair sp;
  int small = 4096;
  setsockopt(sp.door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  setsockopt(sp.caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  auto line = socket_line(sp.door, {.raw = true});
  auto* stream = static_cast<host::StreamLine*>(line.get());
  std::string sent;
  for (int i = 0; sent.size() < 600000; ++i) sent += "line " + std::to_string(i) + "\r\n";

  // The door's side: transmit until the line takes no more, then sleep on
  // writable_fd, as the PC does; the caller reads in small bites meanwhile.
  std::size_t taken = 0;
  std::string got;
  bool refused = false;
  int sleeps = 0;
  while (got.size() < sent.size()) {
    if (taken < sent.size()) {
      std::size_t n = line->transmit(reinterpret_cast<const std::uint8_t*>(sent.data()) + taken, sent.size() - taken);
      taken += n;
      if (n == 0) refused = true;
      EXPECT_LE(stream->output_pending(), host::StreamLine::kOutputLimit);
    }
    line->flush();
    char buf[1500];
    ssize_t r = read(sp.caller, buf, sizeof buf);  // blocking: there is always something
    ASSERT_GT(r, 0);
    got.append(buf, static_cast<std::size_t>(r));
    if (stream->output_pending() >= host::StreamLine::kOutputLimit) {
      // Full: the descriptor the PC would sleep on is not writable yet.
      pollfd p{line->writable_fd(), POLLOUT, 0};
      if (poll(&p, 1, 0) == 0) ++sleeps;
    }
  }
  EXPECT_TRUE(refused) << "a full line must refuse bytes";
  EXPECT_GT(sleeps, 0) << "a full line must give the PC something to sleep on";
  EXPECT_EQ(got, sent);
  // All sent: nothing to wait for, so no descriptor that is always writable.
  EXPECT_EQ(line->writable_fd(), -1);
  EXPECT_TRUE(line->carrier());
}

// A line with nothing waiting to go offers no descriptor for output: an idle
// socket is always writable, and the PC's every sleep would end at once.
TEST(SocketLine, OnlyOutputThatWaitsWakesThePc) {
  SocketPair sp;
  int small = 4096;
  setsockopt(sp.door, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  auto line = socket_line(sp.door, {.raw = true});
  auto* stream = static_cast<host::StreamLine*>(line.get());
  EXPECT_EQ(line->writable_fd(), -1);
  std::string screen(200000, 'x');
  line->transmit(reinterpret_cast<const std::uint8_t*>(screen.data()), screen.size());
  line->flush();
  ASSERT_GT(stream->output_pending(), 0u);
  EXPECT_EQ(line->writable_fd(), sp.door);
  line_wait::until([&] {
    drain(sp.caller, 10);
    line->flush();
    return stream->output_pending() == 0;
  });
  ASSERT_EQ(stream->output_pending(), 0u);
  EXPECT_EQ(line->writable_fd(), -1) << "all gone: nothing more to wake for";
}

TEST(SocketLine, TheCallerClosingDropsTheCarrierOnce) {
  for (bool reading : {true, false}) {
    SCOPED_TRACE(reading ? "seen by receive" : "seen by modem_status");
    SocketPair sp;
    auto line = socket_line(sp.door);
    int lost = 0;
    line->on_carrier_lost([&] { ++lost; });
    close(sp.caller);
    sp.caller = -1;
    std::uint8_t b[8];
    if (reading) {
      EXPECT_EQ(line->receive(b, sizeof b), 0u);
    }
    EXPECT_EQ(line->modem_status() & pc::backend::modem::kDcd, 0);
    EXPECT_FALSE(line->carrier());
    EXPECT_EQ(lost, 1);
    // A gone caller swallows output: the door's own rings drain and it ends.
    EXPECT_EQ(line->transmit(b, sizeof b), sizeof b);
    line->flush();
    EXPECT_EQ(line->wake_fd(), -1) << "a gone caller's end of input must not wake the PC";
    EXPECT_EQ(line->writable_fd(), -1);
    line->modem_status();
    EXPECT_EQ(lost, 1);
  }
}

TEST(SocketLine, AWriteToAResetConnectionDropsTheCarrier) {
  SocketPair sp;
  auto line = socket_line(sp.door, {.raw = true});
  close(sp.caller);
  sp.caller = -1;
  send_text(*line, "anyone?");
  line->flush();  // EPIPE, never SIGPIPE: this test binary leaves SIGPIPE as it is
  EXPECT_FALSE(line->carrier());
}

TEST(SocketLine, DroppingDtrHangsUp) {
  SocketPair sp;
  auto line = socket_line(sp.door, {.raw = true});
  line->set_modem_control(true, true);
  send_text(*line, "NO CARRIER\r\n");
  line->set_modem_control(false, true);
  EXPECT_FALSE(line->carrier());
  // What was sent before the hang-up arrives, then the connection ends.
  std::string got;
  char buf[64];
  ssize_t n;
  while ((n = read(sp.caller, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(got, "NO CARRIER\r\n");
}

TEST(SocketLine, HandedOverDescriptorsThatAreNoConnection) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  std::string error;
  EXPECT_EQ(host::make_socket_line(p[0], {}, error), nullptr);
  EXPECT_NE(error.find("not a connected socket"), std::string::npos) << error;
  int unconnected = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(host::make_socket_line(unconnected, {}, error), nullptr);
  EXPECT_NE(error.find("not a connected socket"), std::string::npos) << error;
  close(unconnected);
  close(p[0]);
  close(p[1]);
  // Datagram sockets, connected or paired, are no caller's line; the error
  // names the descriptor.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
  int udp = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(9);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(udp, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  for (int fd : {pair[0], udp}) {
    error.clear();
    EXPECT_EQ(host::make_socket_line(fd, {}, error), nullptr) << fd;
    EXPECT_NE(error.find("descriptor " + std::to_string(fd) + " is not a stream socket"), std::string::npos) << error;
  }
  close(udp);
  close(pair[0]);
  close(pair[1]);
}

TEST(SocketLine, AHandedOverSocketGetsItsBlockingModeBack) {
  SocketPair sp;
  int before = fcntl(sp.door, F_GETFL);
  {
    auto line = socket_line(sp.door);
    EXPECT_TRUE(fcntl(sp.door, F_GETFL) & O_NONBLOCK);
  }
  EXPECT_EQ(fcntl(sp.door, F_GETFL), before);
  EXPECT_GE(fcntl(sp.door, F_GETFD), 0) << "the BBS's socket stays open";
}

struct Pty {
  int master = -1, slave = -1;
  std::string name;
  Pty() {
    char n[64];
    EXPECT_EQ(openpty(&master, &slave, n, nullptr, nullptr), 0);
    name = n;
  }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
};

TEST(TtyLine, RawForTheSessionWithSpeedAndFormatAsFoundThenPutBack) {
  Pty pty;
  termios before;
  tcgetattr(pty.slave, &before);
  cfsetspeed(&before, B2400);
  before.c_cflag = (before.c_cflag & ~CSIZE) | CS7 | PARENB;
  tcsetattr(pty.slave, TCSANOW, &before);
  tcgetattr(pty.slave, &before);
  {
    std::string error;
    auto line = host::make_tty_line(pty.name, {}, error);
    ASSERT_NE(line, nullptr) << error;
    termios during;
    tcgetattr(pty.slave, &during);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(during.c_iflag & (ICRNL | IXON));
    EXPECT_FALSE(during.c_oflag & OPOST);
    EXPECT_EQ(cfgetospeed(&during), B2400);
    EXPECT_EQ(during.c_cflag, before.c_cflag);

    // A second program on the same device is refused.
    EXPECT_EQ(host::make_tty_line(pty.name, {}, error), nullptr);
    EXPECT_NE(error.find("in use"), std::string::npos) << error;

    send_text(*line, "\r\nWelcome\r\n");
    line->flush();
    EXPECT_EQ(drain(pty.master), "\r\nWelcome\r\n");
    ASSERT_EQ(write(pty.master, "y\r\x13", 3), 3);
    EXPECT_EQ(receive_keys(*line, 3), "y\r\x13");
    EXPECT_TRUE(line->modem_status() & pc::backend::modem::kDcd);
  }
  termios after;
  tcgetattr(pty.slave, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST(TtyLine, TheFarSideHangingUpDropsTheCarrier) {
  Pty pty;
  std::string error;
  auto line = host::make_tty_line_on_fd(pty.slave, {}, error);
  ASSERT_NE(line, nullptr) << error;
  close(pty.master);
  pty.master = -1;
  std::uint8_t b[8];
  line->receive(b, sizeof b);
  EXPECT_FALSE(line->carrier());
  EXPECT_EQ(line->modem_status() & pc::backend::modem::kDcd, 0);
}

}  // namespace
