// The COM port line on Windows (host/win32/line_tty.cpp), on null-modem
// pairs of wine's COM ports that com_pairs.py makes for each test: the door's
// line on one end, the test as the caller's modem on the other.  Bytes both
// ways, the wait that wakes on input and not otherwise, the caller hanging
// up, a port the BBS hands over (opened for overlapped or for synchronous
// I/O, and given back with its settings), and the ports that are no line.
// Wine's ports have no modem lines, so DCD itself is not seen here.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/line.h"
#include "host/win32/win32_host.h"
#include "tests/win32/com_call.h"

namespace tavro::test {
namespace {

using Clock = std::chrono::steady_clock;

// Asks the line as the PC does, waking on its handle, until `want` bytes
// came or `seconds` pass.
std::string receive_from(host::Line& line, std::size_t want, int seconds = 10) {
  std::string got;
  auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (got.size() < want && line.carrier() && Clock::now() < deadline) {
    std::uint8_t b;
    if (line.receive(&b, 1) == 1) {
      got += static_cast<char>(b);
      continue;
    }
    line.modem_status();
    if (int wake = line.wake_fd(); wake >= 0) WaitForSingleObject(host::handle_of(wake), 50);
    line.woken();
  }
  return got;
}

// Looks at the line as the PC does until its carrier drops or `seconds` pass.
bool carrier_drops(host::Line& line, int seconds = 10) {
  receive_from(line, std::string::npos, seconds);
  return !line.carrier();
}

void send_to(host::Line& line, const std::string& text) {
  std::size_t done = 0;
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (done < text.size() && Clock::now() < deadline) {
    done += line.transmit(reinterpret_cast<const std::uint8_t*>(text.data()) + done, text.size() - done);
    line.flush();
  }
  line.flush();
}

TEST(ComPort, BytesGoBothWaysAndTheWaitWakesOnlyForInput) {
  ComPairs pairs;
  if (!pairs.ready()) GTEST_SKIP() << pairs.why_not();
  PortCaller caller(pairs.caller_end(0));
  std::string error;
  auto line = host::make_tty_line(pairs.door_end(0), {}, error);
  ASSERT_TRUE(line) << error;
  ASSERT_TRUE(line->carrier());

  // Nothing sent: the line's handle stays unsignalled (no busy wait).
  line->woken();
  line->modem_status();
  ASSERT_GE(line->wake_fd(), 0);
  EXPECT_EQ(WaitForSingleObject(host::handle_of(line->wake_fd()), 300), WAIT_TIMEOUT);

  caller.send("Hello, door\r");
  EXPECT_EQ(WaitForSingleObject(host::handle_of(line->wake_fd()), 5000), WAIT_OBJECT_0);
  EXPECT_EQ(receive_from(*line, 12), "Hello, door\r");

  // A byte of every value, and a screenful at once, reach the caller whole.
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  std::string screenful(3000, '\xdb');
  send_to(*line, all + screenful);
  EXPECT_TRUE(caller.wait_for_bytes(all.size() + screenful.size()));
  EXPECT_EQ(caller.received(), all + screenful);

  // All taken: the wait sleeps again.
  line->woken();
  line->modem_status();
  EXPECT_EQ(WaitForSingleObject(host::handle_of(line->wake_fd()), 300), WAIT_TIMEOUT);
}

TEST(ComPort, TheCallerHangingUpDropsTheCarrierOnce) {
  ComPairs pairs;
  if (!pairs.ready()) GTEST_SKIP() << pairs.why_not();
  PortCaller caller(pairs.caller_end(0));
  std::string error;
  auto line = host::make_tty_line(pairs.door_end(0), {}, error);
  ASSERT_TRUE(line) << error;
  int lost = 0;
  line->on_carrier_lost([&lost] { ++lost; });
  caller.send("x");  // the call is up before it goes
  ASSERT_EQ(receive_from(*line, 1), "x");
  caller.hang_up();
  EXPECT_TRUE(carrier_drops(*line));
  EXPECT_EQ(line->modem_status() & pc::backend::modem::kDcd, 0);
  send_to(*line, "into nothing");  // taken and dropped, as on a dead line
  EXPECT_EQ(lost, 1);
}

// The port a BBS hands over in DOOR32.SYS, opened either way a BBS may open
// it: the line works on it, leaves it open and gives it back as it was.
TEST(ComPort, AHandedOverPortIsServedAndGivenBack) {
  ComPairs pairs;
  if (!pairs.ready()) GTEST_SKIP() << pairs.why_not();
  for (std::size_t pair : {0, 1}) {
    bool overlapped = pair == 0;
    SCOPED_TRACE(overlapped ? "opened for overlapped I/O" : "opened for synchronous I/O");
    PortCaller caller(pairs.caller_end(pair));
    std::wstring path = L"\\\\.\\" + std::wstring(pairs.door_end(pair).begin(), pairs.door_end(pair).end());
    HANDLE port = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    COMMTIMEOUTS before{5, 6, 7, 8, 9};
    ASSERT_TRUE(SetCommTimeouts(port, &before));
    {
      std::string error;
      auto line = host::make_tty_line_on_fd(host::handle_number(port), {}, error);
      ASSERT_TRUE(line) << error;
      caller.send("keys");
      EXPECT_EQ(receive_from(*line, 4), "keys");
      send_to(*line, "screen");
      EXPECT_TRUE(caller.wait_for_bytes(6));
      EXPECT_EQ(caller.received(), "screen");
      // Not for the sysop's shell.
      DWORD flags = 0;
      ASSERT_TRUE(GetHandleInformation(port, &flags));
      EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
    }
    COMMTIMEOUTS after{};
    ASSERT_TRUE(GetCommTimeouts(port, &after)) << "the BBS's handle stays open";
    EXPECT_EQ(after.ReadIntervalTimeout, 5u);
    EXPECT_EQ(after.WriteTotalTimeoutConstant, 9u);
    CloseHandle(port);
  }
}

TEST(ComPort, TheDoorHangingUpAPortWithoutModemLinesStopsUsingIt) {
  ComPairs pairs;
  if (!pairs.ready()) GTEST_SKIP() << pairs.why_not();
  PortCaller caller(pairs.caller_end(0));
  std::string error;
  auto line = host::make_tty_line(pairs.door_end(0), {}, error);
  ASSERT_TRUE(line) << error;
  send_to(*line, "bye\r\n");
  line->set_modem_control(false, true);
  EXPECT_FALSE(line->carrier());
  send_to(*line, "after");
  EXPECT_TRUE(caller.wait_for_bytes(5));
  EXPECT_EQ(caller.received(), "bye\r\n");
}

TEST(ComPort, WhatIsNoLineIsSaidSo) {
  HANDLE file = CreateFileW(L"com_port_test.tmp", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  struct Case {
    std::string what;
    std::unique_ptr<host::Line> (*make)(HANDLE file, std::string& error);
    std::string error;
  };
  const std::string file_number = std::to_string(host::handle_number(file));
  const std::vector<Case> cases = {
      {"a port that is not there", [](HANDLE, std::string& e) { return host::make_tty_line("COM251", {}, e); },
       "COM251: no such port"},
      {"a file by name", [](HANDLE, std::string& e) { return host::make_tty_line("NUL", {}, e); },
       "NUL is not a serial port"},
      {"a file's handle",
       [](HANDLE f, std::string& e) { return host::make_tty_line_on_fd(host::handle_number(f), {}, e); },
       "handle " + file_number + " is not a serial port"},
      {"a handle not open", [](HANDLE, std::string& e) { return host::make_tty_line_on_fd(40000, {}, e); },
       "handle 40000 is not open"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(c.make(file, error), nullptr) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  CloseHandle(file);
}

}  // namespace
}  // namespace tavro::test
