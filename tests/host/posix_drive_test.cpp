// The host's locks against another process: a wait blocks in the kernel and
// takes the lock the moment the holder lets go, and gives up at its time.
// POSIX only; the Win32 drive's locks are tests/host/win32/win32_drive_test.cpp's.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "host/posix/posix_drive.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using pc::backend::LockKind;
using pc::backend::LockResult;

class PosixDriveLock : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "posix_drive_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    path_ = (dir_ / "tavro.scr").string();
    std::ofstream(path_) << "scores";
  }
  void TearDown() override {
    if (holder_ > 0) {
      ::kill(holder_, SIGKILL);
      ::waitpid(holder_, nullptr, 0);
    }
    fs::remove_all(dir_);
  }

  // Another node: a process that holds the file's lock for `hold_ms` (0:
  // until it is killed).  Returns once it holds it.
  void hold_elsewhere(int hold_ms) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    holder_ = fork();
    ASSERT_GE(holder_, 0);
    if (holder_ == 0) {
      int fd = ::open(path_.c_str(), O_RDWR);
      char c = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
      if (write(ready[1], &c, 1) != 1) _exit(1);
      if (hold_ms == 0) pause();
      usleep(static_cast<useconds_t>(hold_ms) * 1000);
      _exit(0);
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ASSERT_EQ(c, 'y');
    held_at_ = Clock::now();
  }

  std::unique_ptr<pc::backend::DriveFile> open_file() {
    pc::backend::HostError error = pc::backend::HostError::kNone;
    auto f = drive_.open(path_, pc::backend::Access::kReadWrite, pc::backend::Create::kNo, error);
    EXPECT_NE(f, nullptr);
    return f;
  }

  static double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
  }

  host::HostDrive drive_;
  fs::path dir_;
  std::string path_;
  pid_t holder_ = -1;
  Clock::time_point held_at_;
};

TEST_F(PosixDriveLock, AWaitTakesTheLockTheMomentTheHolderLetsGo) {
  hold_elsewhere(150);
  auto f = open_file();
  ASSERT_EQ(f->lock(LockKind::kExclusive, 3'000'000'000ull), LockResult::kTaken);
  double took = ms_since(held_at_);
  EXPECT_GE(took, 140);
  // Woken by the kernel, not by a retry a tick later.
  EXPECT_LT(took, 150 + 45) << "ms from the holder's lock to ours";
}

TEST_F(PosixDriveLock, AWaitGivesUpAtItsTimeAndATryDoesNotWait) {
  hold_elsewhere(0);
  auto f = open_file();
  Clock::time_point t = Clock::now();
  EXPECT_EQ(f->lock(LockKind::kShared, 0), LockResult::kBusy);
  EXPECT_LT(ms_since(t), 20);
  t = Clock::now();
  EXPECT_EQ(f->lock(LockKind::kExclusive, 200'000'000), LockResult::kBusy);
  EXPECT_GE(ms_since(t), 195);
  EXPECT_LT(ms_since(t), 400);
  // Waits over and over leave nothing behind that ends a later one early.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(f->lock(LockKind::kExclusive, 1'000'000), LockResult::kBusy);
  t = Clock::now();
  EXPECT_EQ(f->lock(LockKind::kExclusive, 100'000'000), LockResult::kBusy);
  EXPECT_GE(ms_since(t), 95);
}

}  // namespace
