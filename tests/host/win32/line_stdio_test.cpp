// `stdio` on Windows, over the pipes a BBS relays: the caller's bytes in
// (Enter folded as on every line), the door's out, the carrier gone when
// the BBS closes its end, and the line's event waking a wait at once.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <memory>
#include <string>

#include "host/line.h"
#include "host/real_clock.h"
#include "host/win32/win32_host.h"

namespace host_test {
namespace {

// The process's standard input and output, pipes to the test for as long
// as it lives.
class RelayedStdio {
 public:
  RelayedStdio() {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
    CreatePipe(&door_in_, &bbs_out_, &sa, 0);
    CreatePipe(&bbs_in_, &door_out_, &sa, 0);
    saved_in_ = GetStdHandle(STD_INPUT_HANDLE);
    saved_out_ = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, door_in_);
    SetStdHandle(STD_OUTPUT_HANDLE, door_out_);
  }
  ~RelayedStdio() {
    SetStdHandle(STD_INPUT_HANDLE, saved_in_);
    SetStdHandle(STD_OUTPUT_HANDLE, saved_out_);
    hang_up();
    if (bbs_in_) CloseHandle(bbs_in_);
  }

  void send(const std::string& bytes) {
    DWORD w = 0;
    WriteFile(bbs_out_, bytes.data(), static_cast<DWORD>(bytes.size()), &w, nullptr);
  }
  // What the door sent, up to `n` bytes, waiting for them.
  std::string take(std::size_t n) {
    std::string got;
    while (got.size() < n) {
      char buf[256];
      DWORD r = 0;
      if (!ReadFile(bbs_in_, buf, static_cast<DWORD>(std::min<std::size_t>(sizeof buf, n - got.size())), &r,
                    nullptr) ||
          r == 0) {
        break;
      }
      got.append(buf, r);
    }
    return got;
  }
  void hang_up() {
    if (bbs_out_) CloseHandle(bbs_out_);
    bbs_out_ = nullptr;
  }

 private:
  HANDLE door_in_ = nullptr, bbs_out_ = nullptr, bbs_in_ = nullptr, door_out_ = nullptr;
  HANDLE saved_in_ = nullptr, saved_out_ = nullptr;
};

std::unique_ptr<host::Line> stdio_line(const std::string& setting = "stdio") {
  std::string error;
  auto line = host::open_line(setting, error);
  EXPECT_NE(line, nullptr) << error;
  return line;
}

// Waits on the line's event (as the host's wait does) until `done` or a
// few seconds have gone.
template <typename Done>
bool wait_for(host::Line& line, Done done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    WaitForSingleObject(host::handle_of(line.wake_fd()), 100);
  }
  return true;
}

std::string received(host::Line& line) {
  std::uint8_t buf[256];
  std::size_t n = line.receive(buf, sizeof buf);
  return std::string(reinterpret_cast<char*>(buf), n);
}

TEST(LineStdio, TheCallersBytesComeInAndTheDoorsGoOut) {
  RelayedStdio bbs;
  auto line = stdio_line();
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->carrier());
  EXPECT_TRUE(line->modem_status() & pc::backend::modem::kDcd);
  bbs.send("B2\r\n100\r");
  std::string got;
  ASSERT_TRUE(wait_for(*line, [&] {
    got += received(*line);
    return got.size() >= 6;
  }));
  EXPECT_EQ(got, "B2\r100\r");  // CR LF is one Enter
  const std::string out = "\x1b[2J\xC9\xCD\xBB Welcome";
  EXPECT_EQ(line->transmit(reinterpret_cast<const std::uint8_t*>(out.data()), out.size()), out.size());
  line->flush();
  EXPECT_EQ(bbs.take(out.size()), out);
}

TEST(LineStdio, Utf8GoesBothWaysAsCodePage437) {
  RelayedStdio bbs;
  auto line = stdio_line("stdio,utf8");
  ASSERT_NE(line, nullptr);
  const std::string box = "\xC9\xCD\xBB";
  line->transmit(reinterpret_cast<const std::uint8_t*>(box.data()), box.size());
  line->flush();
  EXPECT_EQ(bbs.take(9), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
  bbs.send("\xC3\xA9");
  std::string got;
  ASSERT_TRUE(wait_for(*line, [&] {
    got += received(*line);
    return !got.empty();
  }));
  EXPECT_EQ(got, "\x82");
}

TEST(LineStdio, TheBbsClosingItsEndDropsTheCarrierAndWakesTheWait) {
  RelayedStdio bbs;
  auto line = stdio_line();
  ASSERT_NE(line, nullptr);
  bool lost = false;
  line->on_carrier_lost([&] { lost = true; });
  bbs.hang_up();
  host::RealClock clock;
  host::Win32Host host(clock, nullptr);
  host.add_wake_fd(line->wake_fd());
  // A wait of ten seconds ends as soon as the line hears of the end.
  auto start = std::chrono::steady_clock::now();
  while (line->carrier() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    host.wait_until(clock.now_ns() + 10'000'000'000ull);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_FALSE(line->carrier());
  EXPECT_FALSE(line->modem_status() & pc::backend::modem::kDcd);
  EXPECT_TRUE(lost);
}

}  // namespace
}  // namespace host_test
