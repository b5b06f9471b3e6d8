// The host's wait on the real clock: input on the sysop's keyboard or on a
// line ends it at once, however far off its deadline is.
#include "host/linux_host.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "host/real_clock.h"
#include "textmode/screen.h"

namespace host {
namespace {

// A keyboard whose keys arrive on a pipe.
class PipeConsole : public pc::host::Console {
 public:
  explicit PipeConsole(int fd) : fd_(fd) {}
  void present(const textmode::Screen&) override {}
  bool poll_key(pc::host::KeyEvent&) override { return false; }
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
  std::uint64_t wait_with_input(pc::host::Host& host) {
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

}  // namespace
}  // namespace host
