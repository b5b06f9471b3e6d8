// The host's wait on the real clock: input on the sysop's keyboard or on a
// line ends it at once, however far off its deadline is.
// Linux only; the Win32 host's one wait is tests/host/win32/line_stdio_test.cpp's.
#include "host/posix/linux_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/posix/line_stream.h"
#include "host/real_clock.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "textmode/screen.h"

namespace host {
namespace {

// A keyboard whose keys arrive on a pipe.
class PipeConsole : public pc::backend::Console {
 public:
  explicit PipeConsole(int fd) : fd_(fd) {}
  void present(const textmode::Screen&) override {}
  bool poll_key(pc::backend::KeyEvent&) override { return false; }
  int wake_fd() const override { return fd_; }

 private:
  int fd_;
};

class HostWait : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
  void TearDown() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  // Machine time the wait took, with input already waiting and the deadline
  // ten seconds away.
  std::uint64_t wait_with_input(pc::backend::Host& host) {
    EXPECT_EQ(::write(fds_[1], "k", 1), 1);
    std::uint64_t start = clock_.now_ns();
    host.wait_until(start + 10'000'000'000ull);
    return clock_.now_ns() - start;
  }
  int fds_[2] = {-1, -1};
  RealClock clock_;
};

TEST_F(HostWait, AKeyEndsTheWaitAtOnce) {
  PipeConsole console(fds_[0]);
  LinuxHost host(clock_, &console);
  EXPECT_LT(wait_with_input(host), 5'000'000'000ull);
}

TEST_F(HostWait, InputOnALineEndsTheWaitAtOnce) {
  LinuxHost host(clock_, nullptr);
  host.add_wake_fd(fds_[0]);
  EXPECT_LT(wait_with_input(host), 5'000'000'000ull);
}

// A line reads its descriptor at most every millisecond; a key that comes
// just after a read must still end the machine's sleep once, not wake every
// sleep at once until the line reads again.
TEST_F(HostWait, AKeyJustAfterALineReadIsTakenAfterOneSleep) {
  ASSERT_EQ(::fcntl(fds_[0], F_SETFL, ::fcntl(fds_[0], F_GETFL) | O_NONBLOCK), 0);
  LinuxHost host(clock_, nullptr);
  StreamLine::Setup setup;
  setup.in_fd = fds_[0];
  setup.out_fd = fds_[1];
  StreamLine line(setup);
  int sleeps = 0;
  {
    pc::Machine m(host);
    m.attach_line(1, &line);
    pc::inp(0x3FE);  // the program takes its port: the UART reads the line from now on
    std::uint8_t none[1];
    EXPECT_EQ(line.receive(none, 1), 0u);  // the line has just read
    ASSERT_EQ(::write(fds_[1], "k", 1), 1);
    while (m.com[0].rx_fifo_count() == 0 && sleeps < 1000) {
      m.sleep_until_next_event();
      ++sleeps;
    }
    EXPECT_EQ(m.com[0].rx_fifo_count(), 1);
    m.attach_line(1, nullptr);
  }
  EXPECT_LE(sleeps, 2);
}

}  // namespace
}  // namespace host
