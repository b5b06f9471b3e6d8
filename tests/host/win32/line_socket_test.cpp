// `socket:HANDLE` on Windows: a loopback TCP connection made here stands
// for the BBS's caller, its accepted end made inheritable and handed over
// by number as a BBS does.  What the caller's end reads and writes is what
// a telnet client would.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <chrono>
#include <memory>
#include <string>

#include "host/line.h"
#include "host/win32/line_socket.h"
#include "host/real_clock.h"
#include "host/win32/win32_host.h"

namespace host_test {
namespace {

// A connected pair on 127.0.0.1: `bbs` the end the BBS accepted (and hands
// to the door), `caller` the telnet client's.
struct Connection {
  SOCKET bbs = INVALID_SOCKET, caller = INVALID_SOCKET;
  Connection() {
    std::string error;
    EXPECT_TRUE(host::start_winsock(error)) << error;
    SOCKET server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof a;
    bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(server, 1);
    getsockname(server, reinterpret_cast<sockaddr*>(&a), &len);
    caller = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    bbs = accept(server, nullptr, nullptr);
    closesocket(server);
    SetHandleInformation(reinterpret_cast<HANDLE>(bbs), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  ~Connection() {
    if (bbs != INVALID_SOCKET) closesocket(bbs);
    hang_up();
  }
  int number() const { return host::handle_number(reinterpret_cast<HANDLE>(bbs)); }
  void send_keys(const std::string& bytes) {
    EXPECT_EQ(::send(caller, bytes.data(), static_cast<int>(bytes.size()), 0), static_cast<int>(bytes.size()));
  }
  // Everything the door has sent by now, waiting up to `ms` for the first byte.
  std::string take(int ms = 2000) {
    std::string got;
    char buf[65536];
    for (;;) {
      fd_set r;
      FD_ZERO(&r);
      FD_SET(caller, &r);
      timeval t{0, (got.empty() ? ms : 50) * 1000};
      if (t.tv_usec >= 1'000'000) t = {t.tv_usec / 1'000'000, t.tv_usec % 1'000'000};
      if (select(0, &r, nullptr, nullptr, &t) <= 0) break;
      int n = recv(caller, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, n);
    }
    return got;
  }
  void hang_up() {
    if (caller != INVALID_SOCKET) closesocket(caller);
    caller = INVALID_SOCKET;
  }
};

std::unique_ptr<host::Line> socket_line(const Connection& c, const std::string& options = "") {
  std::string error;
  auto line = host::open_line("socket:" + std::to_string(c.number()) + options, error);
  EXPECT_NE(line, nullptr) << error;
  return line;
}

void send_text(host::Line& line, const std::string& text) {
  line.transmit(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  line.flush();
}

// The keys the line gives, waiting on its event (as the host's wait does)
// until `count` have come or a few seconds have gone.
std::string receive_keys(host::Line& line, std::size_t count) {
  std::string keys;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (keys.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::uint8_t buf[64];
    std::size_t n = line.receive(buf, sizeof buf);
    keys.append(reinterpret_cast<char*>(buf), n);
    if (n == 0 && line.wake_fd() >= 0) {
      WaitForSingleObject(host::handle_of(line.wake_fd()), 2);
      line.woken();
    }
  }
  return keys;
}

TEST(LineSocket, TelnetBothWaysWithIacEscapedAndEnterFolded) {
  Connection c;
  auto line = socket_line(c);
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->carrier());
  send_text(*line, std::string("Hello \xFF\r\n"));
  std::string wire = c.take();
  EXPECT_EQ(wire.substr(0, 3), "\xFF\xFB\x01");  // the offers first: WILL ECHO ...
  ASSERT_GE(wire.size(), 12u);
  EXPECT_EQ(wire.substr(12), "Hello \xFF\xFF\r\n");
  // A command and an escaped IAC amid the keys, Enter as CR NUL and CR LF.
  c.send_keys(std::string("b\xFF\xF1", 3) + std::string("2\r\0", 3) + "3\r\n" + "\xFF\xFF");
  EXPECT_EQ(receive_keys(*line, 6), "b2\r3\r\xFF");
  // The caller's answer to an offer is taken in silence, a request refused.
  c.send_keys("\xFF\xFD\x01\xFF\xFD\x18x");
  EXPECT_EQ(receive_keys(*line, 1), "x");
  EXPECT_EQ(c.take(), "\xFF\xFC\x18");
}

// Without telnet an IAC is a byte like any other; with utf8 the door's
// code page 437 goes out as UTF-8 and the caller's UTF-8 comes back as it.
TEST(LineSocket, RawAndUtf8) {
  struct Case {
    const char* options;
    std::string door_sends, caller_reads, caller_types, keys;
  } cases[] = {
      {",raw", "A\xFF\r\n", "A\xFF\r\n", "\xFF\x7F\r\n", "\xFF\x7F\r"},
      {",raw,utf8", "\xC9\xCD\x82", "\u2554\u2550\u00e9", "\u00e9\u2591\r\n", "\x82\xB0\r"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.options);
    Connection c;
    auto line = socket_line(c, k.options);
    ASSERT_NE(line, nullptr);
    send_text(*line, k.door_sends);
    EXPECT_EQ(c.take(), k.caller_reads);
    c.send_keys(k.caller_types);
    EXPECT_EQ(receive_keys(*line, k.keys.size()), k.keys);
  }
}

TEST(LineSocket, TheCallerHangingUpDropsTheCarrierAndWakesTheWait) {
  Connection c;
  auto line = socket_line(c);
  ASSERT_NE(line, nullptr);
  int lost = 0;
  line->on_carrier_lost([&] { ++lost; });
  c.hang_up();
  host::RealClock clock;
  host::Win32Host host(clock, nullptr);
  host.add_wake_fd(line->wake_fd());
  // A wait of ten seconds ends as soon as the caller has gone.
  auto start = std::chrono::steady_clock::now();
  while (line->carrier() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    host.wait_until(clock.now_ns() + 10'000'000'000ull);
    line->woken();
    line->modem_status();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_FALSE(line->modem_status() & pc::backend::modem::kDcd);
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(line->wake_fd(), -1) << "a gone caller ends no wait";
}

// RTS down is the PC's "no more now": what the caller sends waits unread
// in the socket, in order, and a hang-up meanwhile is not missed.
TEST(LineSocket, RtsDownLeavesTheCallersBytesWaitingInOrder) {
  Connection c;
  auto line = socket_line(c, ",raw");
  ASSERT_NE(line, nullptr);
  line->set_modem_control(true, false);
  EXPECT_EQ(line->wake_fd(), -1) << "input the PC will not take wakes nothing";
  std::string sent;
  for (int i = 0; i < 3000; ++i) sent += static_cast<char>('A' + i % 26);
  c.send_keys(sent);
  auto unread = [&] {
    u_long n = 0;
    return ioctlsocket(c.bbs, FIONREAD, &n) == 0 ? n : 0;
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (unread() < sent.size() && std::chrono::steady_clock::now() < deadline) {
  }
  // Long past the line's next read, nothing has been taken.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
  std::uint8_t buf[16];
  while (std::chrono::steady_clock::now() < until) {
    EXPECT_EQ(line->receive(buf, sizeof buf), 0u);
    line->modem_status();
  }
  EXPECT_EQ(unread(), sent.size()) << "the bytes wait in the socket";
  EXPECT_TRUE(line->modem_status() & pc::backend::modem::kDcd);
  line->set_modem_control(true, true);
  EXPECT_EQ(receive_keys(*line, sent.size()), sent);

  // Winsock may tell of the end only after the bytes before it are read
  // (wine does): by the time the PC takes input again, the caller is gone.
  c.send_keys("more");
  line->set_modem_control(true, false);
  c.hang_up();
  until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
  while (std::chrono::steady_clock::now() < until) line->modem_status();
  line->set_modem_control(true, true);
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (line->carrier() && std::chrono::steady_clock::now() < deadline) line->receive(buf, sizeof buf);
  EXPECT_FALSE(line->carrier());
}

TEST(LineSocket, DroppingDtrHangsUpAndLeavesTheBbsHandleOpen) {
  Connection c;
  {
    auto line = socket_line(c);
    ASSERT_NE(line, nullptr);
    line->set_modem_control(false, true);
    EXPECT_FALSE(line->carrier());
    EXPECT_EQ(c.take().substr(0, 3), "\xFF\xFB\x01") << "what was sent goes out first";
    char b;
    EXPECT_EQ(recv(c.caller, &b, 1, 0), 0) << "the caller sees the connection close";
  }
  DWORD flags = 0;
  ASSERT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(c.bbs), &flags)) << "the BBS's handle is the BBS's";
  EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u) << "the sysop's shell never gets the caller";
}

TEST(LineSocket, HandlesThatAreNoCallersConnection) {
  std::string error;
  ASSERT_TRUE(host::start_winsock(error));
  SOCKET udp = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  SOCKET unconnected = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  HANDLE file = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  struct Case {
    HANDLE handle;
    const char* says;
  } cases[] = {
      {reinterpret_cast<HANDLE>(udp), "is not a stream socket"},
      {reinterpret_cast<HANDLE>(unconnected), "is not a connected socket"},
      {file, "is not a socket"},
  };
  for (const Case& k : cases) {
    error.clear();
    auto line = host::open_line("socket:" + std::to_string(host::handle_number(k.handle)), error);
    EXPECT_EQ(line, nullptr);
    EXPECT_NE(error.find(k.says), std::string::npos) << error;
  }
  closesocket(udp);
  closesocket(unconnected);
  CloseHandle(file);
}

}  // namespace
}  // namespace host_test
