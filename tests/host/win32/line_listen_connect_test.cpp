// `listen:` and `connect:` on Windows, on 127.0.0.1: the door taking one
// caller on a port of its own, the door dialling the port a BBS waits on,
// and what ends either before a caller is there.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/line.h"
#include "host/win32/line_socket.h"
#include "host/win32/win32_host.h"

namespace host_test {
namespace {

sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<u_short>(port));
  return a;
}

// A socket listening on a free port of 127.0.0.1, and the port.
SOCKET listening(int& port) {
  std::string error;
  EXPECT_TRUE(host::start_winsock(error)) << error;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a = loopback(0);
  int len = sizeof a;
  EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(listen(s, 1), 0);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return s;
}

// A port nothing listens on (now).
int free_port() {
  int port = 0;
  closesocket(listening(port));
  return port;
}

// True once something listens on `port` (the door's listen: has opened
// it), false when a few seconds went by first.  Asked of the system's
// table of listeners: a probe that bound the port itself could take it
// from the door at the moment the door binds it.
bool port_taken(int port) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::vector<char> table(64 * 1024);
  while (std::chrono::steady_clock::now() < deadline) {
    auto size = static_cast<DWORD>(table.size());
    if (GetExtendedTcpTable(table.data(), &size, FALSE, AF_INET, TCP_TABLE_BASIC_LISTENER, 0) == NO_ERROR) {
      const auto* rows = reinterpret_cast<const MIB_TCPTABLE*>(table.data());
      for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
        if (ntohs(static_cast<u_short>(rows->table[i].dwLocalPort)) == port) return true;
      }
    } else if (size > table.size()) {
      table.resize(size);
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::string read_some(SOCKET s) {
  fd_set r;
  FD_ZERO(&r);
  FD_SET(s, &r);
  timeval t{5, 0};
  if (select(0, &r, nullptr, nullptr, &t) <= 0) return {};
  char buf[256];
  int n = recv(s, buf, sizeof buf, 0);
  return n > 0 ? std::string(buf, n) : std::string();
}

std::string receive_keys(host::Line& line, std::size_t count) {
  std::string keys;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (keys.size() < count && std::chrono::steady_clock::now() < deadline) {
    std::uint8_t buf[64];
    std::size_t n = line.receive(buf, sizeof buf);
    keys.append(reinterpret_cast<char*>(buf), n);
    if (n == 0) {
      WaitForSingleObject(host::handle_of(line.wake_fd()), 2);
      line.woken();
    }
  }
  return keys;
}

TEST(LineConnect, TheDoorDialsTheBbsAndSpeaksTelnet) {
  int port = 0;
  SOCKET bbs = listening(port);
  std::string error;
  auto line = host::open_line("connect:" + std::to_string(port), error);
  ASSERT_NE(line, nullptr) << error;
  SOCKET caller = accept(bbs, nullptr, nullptr);
  ASSERT_NE(caller, INVALID_SOCKET);
  line->transmit(reinterpret_cast<const std::uint8_t*>("Hi"), 2);
  line->flush();
  std::string wire;
  while (wire.size() < 14) {
    std::string more = read_some(caller);
    if (more.empty()) break;
    wire += more;
  }
  EXPECT_EQ(wire.substr(0, 3), "\xFF\xFB\x01") << "the door's offers first";
  EXPECT_EQ(wire.substr(12), "Hi");
  ASSERT_EQ(send(caller, "y\r\n", 3, 0), 3);
  EXPECT_EQ(receive_keys(*line, 2), "y\r");
  closesocket(caller);
  closesocket(bbs);
}

TEST(LineConnect, NothingListeningIsAnErrorBeforeTheSession) {
  int port = free_port();
  std::string error;
  EXPECT_EQ(host::open_line("connect:127.0.0.1:" + std::to_string(port), error), nullptr);
  EXPECT_EQ(error, "cannot connect to 127.0.0.1 port " + std::to_string(port) +
                       ": nothing listens there (connection refused)");
}

TEST(LineListen, OneCallerIsTakenAndThePortClosedBehindHim) {
  int port = free_port();
  auto waiting = std::async(std::launch::async, [port] {
    std::string error;
    auto line = host::open_line("listen:" + std::to_string(port), error, "COM1");
    EXPECT_NE(line, nullptr) << error;
    return line;
  });
  ASSERT_TRUE(port_taken(port));
  // No other program binds the door's port beside it to take its callers.
  SOCKET rival = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  BOOL one = TRUE;
  setsockopt(rival, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
  sockaddr_in same = loopback(port);
  EXPECT_NE(bind(rival, reinterpret_cast<sockaddr*>(&same), sizeof same), 0);
  closesocket(rival);
  SOCKET caller = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in at = loopback(port);
  ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_NE(caller, INVALID_SOCKET);
  auto line = waiting.get();
  ASSERT_NE(line, nullptr);
  line->flush();
  EXPECT_EQ(read_some(caller).substr(0, 3), "\xFF\xFB\x01");
  SOCKET second = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a = loopback(port);
  EXPECT_NE(connect(second, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << "a second caller is refused";
  closesocket(second);
  closesocket(caller);
}

TEST(LineListen, APortInUseIsAnErrorBeforeTheSession) {
  int port = 0;
  SOCKET taken = listening(port);
  std::string error;
  EXPECT_EQ(host::open_line("listen:" + std::to_string(port), error), nullptr);
  EXPECT_EQ(error, "cannot listen on 127.0.0.1 port " + std::to_string(port) + ": the port is in use");
  closesocket(taken);
}

// The console's Ctrl-C ends the wait for a caller.  The end is the
// process's for good, so this runs in a process of its own.
TEST(LineListenDeathTest, CtrlCEndsTheWaitForACaller) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const int port = free_port();
  EXPECT_EXIT(
      {
        std::thread([port] {
          if (port_taken(port)) host::signal_end(2);
        }).detach();
        std::string error;
        auto line = host::open_line("listen:" + std::to_string(port), error, "COM1");
        std::exit(!line && error == "Ctrl-C or Ctrl-Break came while waiting for a caller" ? 3 : 0);
      },
      testing::ExitedWithCode(3), "tavro: COM1: waiting for a caller: telnet 127\\.0\\.0\\.1 \\d+");
}

}  // namespace
}  // namespace host_test
