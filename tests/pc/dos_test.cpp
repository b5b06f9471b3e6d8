// DOS on the host's file system: path resolution, file functions and their
// error codes, sharing locks (against another process and against a file
// renamed over during the wait), date and time, the at-exit list and
// standard output.
// POSIX only (shell scripts, forked holders, FIFOs, flock); on Windows
// DOS's files and programs are held to the same by
// tests/host/win32/win32_drive_test.cpp and win32_programs_test.cpp.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/host_drive.h"
#include "host/posix/posix_programs.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "tests/pc/fake_line.h"

namespace {

namespace fs = std::filesystem;
using pc::open_mode::kDenyAll;
using pc::open_mode::kDenyNone;
using pc::open_mode::kDenyWrite;
using pc::open_mode::kRead;
using pc::open_mode::kReadWrite;

// A host that keeps what goes to its standard error and can act at a wait
// (another node releasing a lock, renaming a file) before the clock moves.
class TestHost : public pc::backend::Host {
 public:
  using Host::Host;
  void write_error(const char* data, std::size_t n) override { errors.append(data, n); }
  void wait_until(std::uint64_t deadline_ns) override {
    ++waits;
    if (on_wait) on_wait(waits);
    Host::wait_until(deadline_ns);
  }
  std::string errors;
  int waits = 0;
  std::function<void(int)> on_wait;
};

// A console that counts how often the terminal was lent to a program and
// given back.
class LendingConsole : public pc::backend::Console {
 public:
  void present(const textmode::Screen&) override {}
  bool poll_key(pc::backend::KeyEvent&) override { return false; }
  int suspend() override {
    ++suspends;
    return -1;
  }
  void resume(const textmode::Screen& screen) override {
    ++resumes;
    resumed_with = screen.row_text(0);
  }
  int suspends = 0, resumes = 0;
  std::string resumed_with;
};

// The sysop's view, up on a terminal.
class ShownConsole : public pc::backend::Console {
 public:
  void present(const textmode::Screen&) override {}
  bool poll_key(pc::backend::KeyEvent&) override { return false; }
  bool showing() const override { return true; }
};

// DOS's files are the host's: the machine gets the real host's drive and
// program starter, as the programs' main gives them.
void use_host_drive(pc::backend::Host& host) {
  static ::host::HostDrive drive;
  static ::host::PosixProgramStarter programs;
  host.set_drive(&drive);
  host.set_programs(&programs);
}

std::string read_host_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_host_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Records what reaches INT 21h function 02h and passes everything on.
std::string g_displayed;
pc::Handler g_previous_dos = nullptr;
void record_display(pc::Regs& r) {
  if (r.ah() == 0x02) g_displayed += static_cast<char>(r.dl());
  g_previous_dos(r);
}

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "dos_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    start_.year = 2026;
    start_.month = 12;
    start_.day = 22;
    start_.hour = 23;
    start_.minute = 59;
    start_.second = 59;
    boot(nullptr);
  }

  void TearDown() override {
    machine_.reset();
    host_.reset();
    fs::remove_all(dir_);
  }

  // A fresh machine (after a change to the host's environment or console),
  // with drive T: on the test's folder.
  void boot(pc::backend::Console* console) {
    machine_.reset();
    clock_.set_start(start_);
    host_ = std::make_unique<TestHost>(clock_, console);
    use_host_drive(*host_);
    machine_ = std::make_unique<pc::Machine>(*host_);
    dos().set_env("TAVRO_DRIVE_T", dir_.string());
  }

  pc::Dos& dos() { return machine_->dos; }

  int open(const char* path, unsigned mode) {
    int h = -1;
    EXPECT_EQ(pc::dos_open(path, mode, &h), 0) << path;
    return h;
  }

  // A shell script in the test's folder, ready to run.
  fs::path script(const std::string& name, const std::string& body) {
    fs::path p = dir_ / name;
    write_host_file(p, "#!/bin/sh\n" + body);
    fs::permissions(p, fs::perms::owner_all);
    return p;
  }

  fs::path dir_;
  LendingConsole lender_;
  ShownConsole view_;  // outlives the machine, which shows its last frame
  pc::backend::DateTime start_;
  pc::backend::VirtualClock clock_;
  std::unique_ptr<TestHost> host_;
  std::unique_ptr<pc::Machine> machine_;
};

TEST_F(DosTest, PathsResolveAsDosNamesThem) {
  fs::create_directory(dir_ / "Data");
  write_host_file(dir_ / "Data" / "Tavro.SCR", "x");
  write_host_file(dir_ / "EXACT.TXT", "x");
  write_host_file(dir_ / "Exact.txt", "x");
  dos().set_env("TAVRO_DRIVE_Q", "");  // drive Q: is not mapped

  std::string absolute = dir_.string();
  for (char& c : absolute) {
    if (c == '/') c = '\\';
  }
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  struct Case {
    std::string dos;
    fs::path host;
  } cases[] = {
      {"T:\\DATA\\TAVRO.SCR", dir_ / "Data/Tavro.SCR"},
      {"t:data/tavro.scr", dir_ / "Data/Tavro.SCR"},         // drive's current folder, forward slash
      {"T:\\\\DATA\\\\TAVRO.SCR", dir_ / "Data/Tavro.SCR"},  // doubled separators
      {"T:\\EXACT.TXT", dir_ / "EXACT.TXT"},                 // the exact name wins
      {"T:\\Exact.txt", dir_ / "Exact.txt"},
      {"T:\\exact.TXT", dir_ / "EXACT.TXT"},         // several matches: first in byte order
      {"T:\\DATA\\New.Tmp", dir_ / "Data/New.Tmp"},  // a new file keeps its given name
      {"T:\\NOPE\\FILE.DAT", dir_ / "NOPE/FILE.DAT"},
      {"T:\\data", dir_ / "Data"},
      {"T:", dir_},
      {"Q:" + absolute + "\\DATA\\TAVRO.SCR", dir_ / "Data/Tavro.SCR"},  // unmapped drive: letter dropped
      {"data\\tavro.scr", "Data/Tavro.SCR"},                             // from the current folder
      {"Q:DATA\\TAVRO.SCR", "Data/Tavro.SCR"},
      {".\\DATA\\..\\data\\tavro.scr", "./Data/../Data/Tavro.SCR"},
  };
  for (const Case& c : cases) EXPECT_EQ(dos().host_path(c.dos.c_str()), c.host.string()) << c.dos;
  fs::current_path(cwd);

  // A mapped folder is taken as it stands, never matched for case.
  dos().set_env("TAVRO_DRIVE_D", (dir_ / "data").string());
  EXPECT_EQ(dos().host_path("D:\\TAVRO.SCR"), (dir_ / "data/TAVRO.SCR").string());
}

TEST_F(DosTest, CreateWriteSeekReadAndTruncate) {
  int h = -1;
  ASSERT_EQ(pc::dos_creat("T:\\SCORES.DAT", &h), 0);
  EXPECT_EQ(h, pc::Dos::kFirstHandle);
  unsigned put = 0;
  ASSERT_EQ(pc::dos_write(h, "hello world", 11, &put), 0);
  EXPECT_EQ(put, 11u);

  long pos = -1;
  ASSERT_EQ(pc::dos_seek(h, 5, pc::seek_from::kStart, &pos), 0);
  EXPECT_EQ(pos, 5);
  ASSERT_EQ(pc::dos_write(h, "", 0, &put), 0);  // cuts the file here
  EXPECT_EQ(put, 0u);
  ASSERT_EQ(pc::dos_seek(h, 0, pc::seek_from::kEnd, &pos), 0);
  EXPECT_EQ(pos, 5);
  ASSERT_EQ(pc::dos_seek(h, -2, pc::seek_from::kCurrent, &pos), 0);
  EXPECT_EQ(pos, 3);
  ASSERT_EQ(pc::dos_seek(h, 70000, pc::seek_from::kStart, &pos), 0);  // past 64K: both halves of DX:AX
  EXPECT_EQ(pos, 70000);
  ASSERT_EQ(pc::dos_seek(h, 1, pc::seek_from::kStart, &pos), 0);
  char buf[32] = {};
  unsigned got = 0;
  ASSERT_EQ(pc::dos_read(h, buf, sizeof buf, &got), 0);
  EXPECT_EQ(std::string(buf, got), "ello");
  ASSERT_EQ(pc::dos_read(h, buf, sizeof buf, &got), 0);
  EXPECT_EQ(got, 0u);  // end of file
  ASSERT_EQ(pc::dos_close(h), 0);
  EXPECT_EQ(read_host_file(dir_ / "SCORES.DAT"), "hello");

  // Create again truncates; it finds the file whatever the case.
  ASSERT_EQ(pc::dos_creat("t:\\scores.dat", &h), 0);
  ASSERT_EQ(pc::dos_write(h, "ab", 2, &put), 0);
  ASSERT_EQ(pc::dos_close(h), 0);
  EXPECT_EQ(read_host_file(dir_ / "SCORES.DAT"), "ab");
  EXPECT_FALSE(fs::exists(dir_ / "scores.dat"));

  // Create-new refuses an existing name and makes a missing one.
  EXPECT_EQ(pc::dos_creat_new("T:\\Scores.Dat", &h), 80);
  ASSERT_EQ(pc::dos_creat_new("T:\\NEW.DAT", &h), 0);
  ASSERT_EQ(pc::dos_close(h), 0);
  EXPECT_TRUE(fs::exists(dir_ / "NEW.DAT"));
  EXPECT_EQ(dos().open_files(), 0);
}

TEST_F(DosTest, RenameReplacesTheTargetAndDeleteRemoves) {
  write_host_file(dir_ / "tavro.scr", "old list");
  write_host_file(dir_ / "TAVRO.TMP", "new list");
  ASSERT_EQ(pc::dos_rename("T:\\TAVRO.TMP", "T:\\TAVRO.SCR"), 0);
  EXPECT_EQ(read_host_file(dir_ / "tavro.scr"), "new list");
  EXPECT_FALSE(fs::exists(dir_ / "TAVRO.TMP"));
  EXPECT_FALSE(fs::exists(dir_ / "TAVRO.SCR"));  // the old name's spelling is kept

  ASSERT_EQ(pc::dos_remove("T:\\Tavro.Scr"), 0);
  EXPECT_FALSE(fs::exists(dir_ / "tavro.scr"));
}

TEST_F(DosTest, ErrorCodes) {
  fs::create_directory(dir_ / "SUB");
  write_host_file(dir_ / "FILE.TXT", "x");
  int h = -1;
  struct Case {
    const char* what;
    int got;
    int want;
  } cases[] = {
      {"open a missing file", pc::dos_open("T:\\MISSING.DAT", kRead, &h), 2},
      {"open in a missing folder", pc::dos_open("T:\\NOWHERE\\A.DAT", kRead, &h), 3},
      {"a file used as a folder", pc::dos_open("T:\\FILE.TXT\\A.DAT", kRead, &h), 3},
      {"create in a missing folder", pc::dos_creat("T:\\NOWHERE\\A.DAT", &h), 3},
      {"open a folder", pc::dos_open("T:\\SUB", kRead, &h), 5},
      {"create over a folder", pc::dos_creat("T:\\SUB", &h), 5},
      {"bad access bits", pc::dos_open("T:\\FILE.TXT", 0x03, &h), 12},
      {"bad sharing bits", pc::dos_open("T:\\FILE.TXT", 0x50, &h), 12},
      {"delete a missing file", pc::dos_remove("T:\\MISSING.DAT"), 2},
      {"delete a folder", pc::dos_remove("T:\\SUB"), 5},
      {"rename a missing file", pc::dos_rename("T:\\MISSING.DAT", "T:\\B.DAT"), 2},
      {"rename into a missing folder", pc::dos_rename("T:\\FILE.TXT", "T:\\NOWHERE\\B.DAT"), 3},
      {"close a handle never opened", pc::dos_close(7), 6},
      {"read a handle never opened", pc::dos_read(7, nullptr, 1, nullptr), 6},
      {"write a handle never opened", pc::dos_write(30, "x", 1, nullptr), 6},
      {"seek a handle never opened", pc::dos_seek(7, 0, pc::seek_from::kStart, nullptr), 6},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(dos().open_files(), 0);

  // A read-only handle refuses writes; a closed handle is gone.
  h = open("T:\\FILE.TXT", kRead | kDenyNone);
  EXPECT_EQ(pc::dos_write(h, "y", 1, nullptr), 5);
  EXPECT_EQ(pc::dos_seek(h, 0, 3, nullptr), 1);  // no such origin
  ASSERT_EQ(pc::dos_close(h), 0);
  EXPECT_EQ(pc::dos_close(h), 6);
  EXPECT_EQ(read_host_file(dir_ / "FILE.TXT"), "x");

  pc::Regs r;
  r.set_ah(0x99);
  pc::int86(pc::vec::kDos, r);
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, 1);
}

// A machine the host gave no drive and no program starter (a benchmark's, a
// fuzz target's) answers every file call with an error, never a crash.
TEST_F(DosTest, WithoutAHostDriveEveryFileCallFails) {
  host_->set_drive(nullptr);
  host_->set_programs(nullptr);
  write_host_file(dir_ / "FILE.TXT", "x");
  int h = -1;
  struct Case {
    const char* what;
    int got;
    int want;
  } cases[] = {
      {"open", pc::dos_open("T:\\FILE.TXT", kRead, &h), 15},       {"create", pc::dos_creat("T:\\NEW.TXT", &h), 15},
      {"create new", pc::dos_creat_new("T:\\NEW.TXT", &h), 15},    {"delete", pc::dos_remove("T:\\FILE.TXT"), 15},
      {"rename", pc::dos_rename("T:\\FILE.TXT", "T:\\B.TXT"), 15}, {"exec", pc::dos_exec("T:\\FILE.TXT", ""), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_EQ(dos().open_files(), 0);
  EXPECT_EQ(read_host_file(dir_ / "FILE.TXT"), "x");
  EXPECT_FALSE(fs::exists(dir_ / "NEW.TXT"));
}

// What is not a regular file is refused at once, however it is opened: a
// FIFO would otherwise wait for a writer that never comes, and no signal
// ends that wait.
// Function 59h names the host's cause behind the last error, which DOS's
// code alone hides; a call that succeeds since leaves it as it was.
TEST_F(DosTest, ExtendedErrorGivesTheHostsCause) {
  ASSERT_EQ(::mkfifo((dir_ / "FIFO.SYS").c_str(), 0600), 0);
  fs::create_symlink("LOOP.SYS", dir_ / "LOOP.SYS");
  write_host_file(dir_ / "FILE.TXT", "x");
  const std::string long_name = "T:\\" + std::string(300, 'N');
  struct Case {
    std::string path;
    int error;
    int reason;
  } cases[] = {
      {"T:\\FIFO.SYS", 5, pc::dos_reason::kNotRegular},
      {long_name, 3, pc::dos_reason::kNameTooLong},
      {"T:\\LOOP.SYS", 3, pc::dos_reason::kLinkLoop},
      {"T:\\NOWHERE\\A.DAT", 3, pc::dos_reason::kNone},
  };
  for (const Case& c : cases) {
    int h = -1;
    EXPECT_EQ(pc::dos_open(c.path.c_str(), kReadWrite | kDenyAll, &h), c.error) << c.path;
    h = open("T:\\FILE.TXT", kRead | kDenyNone);
    ASSERT_EQ(pc::dos_close(h), 0);
    int reason = -1;
    EXPECT_EQ(pc::dos_extended_error(&reason), c.error) << c.path;
    EXPECT_EQ(reason, c.reason) << c.path;
  }
}

TEST_F(DosTest, OnlyRegularFilesAreOpenedAndNothingWaitsForAFifo) {
  ASSERT_EQ(::mkfifo((dir_ / "DOOR.SYS").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir_ / "ZERO.SYS");
  fs::create_symlink("DOOR.SYS", dir_ / "LINK.SYS");
  struct Case {
    const char* path;
    unsigned mode;
  } cases[] = {
      {"T:\\DOOR.SYS", kRead | kDenyNone},     {"T:\\DOOR.SYS", kReadWrite | kDenyAll},
      {"T:\\DOOR.SYS", pc::open_mode::kWrite}, {"T:\\LINK.SYS", kRead | kDenyNone},
      {"T:\\ZERO.SYS", kRead | kDenyNone},
  };
  for (const Case& c : cases) {
    int h = -1;
    EXPECT_EQ(pc::dos_open(c.path, c.mode, &h), 5) << c.path << " mode " << c.mode;
  }
  int h = -1;
  EXPECT_EQ(pc::dos_creat("T:\\DOOR.SYS", &h), 5);
  EXPECT_EQ(dos().open_files(), 0);
  // A regular file opened the same way reads as ever (no non-blocking mode
  // left on it).
  write_host_file(dir_ / "REAL.SYS", "COM1:");
  h = open("T:\\REAL.SYS", kRead | kDenyNone);
  char buf[8] = {};
  unsigned got = 0;
  ASSERT_EQ(pc::dos_read(h, buf, sizeof buf, &got), 0);
  EXPECT_EQ(std::string(buf, got), "COM1:");
  ASSERT_EQ(pc::dos_close(h), 0);
}

// Create-new never goes through a link left under the name, even one whose
// target does not exist yet; commit writes a file through to the disk.
TEST_F(DosTest, CreateNewNeverFollowsALinkAndCommitSucceeds) {
  write_host_file(dir_ / "VICTIM.TXT", "keep me");
  fs::create_symlink(dir_ / "VICTIM.TXT", dir_ / "BLT.TXT$");
  fs::create_symlink(dir_ / "NEW.TXT", dir_ / "DANGLING$");
  int h = -1;
  EXPECT_EQ(pc::dos_creat_new("T:\\BLT.TXT$", &h), 80);
  EXPECT_EQ(pc::dos_creat_new("T:\\DANGLING$", &h), 80);
  EXPECT_FALSE(fs::exists(dir_ / "NEW.TXT"));
  EXPECT_EQ(read_host_file(dir_ / "VICTIM.TXT"), "keep me");

  ASSERT_EQ(pc::dos_remove("T:\\BLT.TXT$"), 0);  // the link itself goes
  EXPECT_EQ(read_host_file(dir_ / "VICTIM.TXT"), "keep me");
  ASSERT_EQ(pc::dos_creat_new("T:\\BLT.TXT$", &h), 0);
  ASSERT_EQ(pc::dos_write(h, "list", 4, nullptr), 0);
  EXPECT_EQ(pc::dos_commit(h), 0);
  EXPECT_EQ(pc::dos_commit(99), 6);
  ASSERT_EQ(pc::dos_close(h), 0);
  ASSERT_EQ(pc::dos_rename("T:\\BLT.TXT$", "T:\\BLT.TXT"), 0);
  EXPECT_EQ(read_host_file(dir_ / "BLT.TXT"), "list");
}

// With fast pauses the machine's clock jumps over every pause, but another
// node holding a lock needs real time to let it go: the wait is real.
TEST_F(DosTest, ALockWaitTakesRealTimeEvenWithFastPauses) {
  // A real clock as the host has one: steady time, plus what fast pauses
  // skip.
  class SkippingClock : public pc::backend::Clock {
   public:
    std::uint64_t now_ns() const override { return real_ns() + skipped_; }
    void advance(std::uint64_t ns) override { skipped_ += ns; }
    bool is_virtual() const override { return false; }
    std::uint64_t real_ns() const override {
      return static_cast<std::uint64_t>((std::chrono::steady_clock::now() - origin_).count());
    }

   private:
    std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
    std::uint64_t skipped_ = 0;
  };
  machine_.reset();
  SkippingClock real;
  real.set_start(start_);
  TestHost host(real, nullptr);
  use_host_drive(host);
  host.set_fast_pauses(true);
  pc::Machine machine(host);
  machine.dos.set_env("TAVRO_DRIVE_T", dir_.string());

  write_host_file(dir_ / "TAVRO.SCR", "scores");
  int other = ::open((dir_ / "TAVRO.SCR").c_str(), O_RDWR);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  // The other node lets go after 300 ms of real time, while this one waits
  // in the host's lock call.
  std::thread holder([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::close(other);
  });
  auto t = std::chrono::steady_clock::now();
  int h = -1;
  EXPECT_EQ(pc::dos_open("T:\\TAVRO.SCR", kReadWrite | kDenyAll, &h), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - t, std::chrono::milliseconds(290));
  holder.join();
  if (h >= 0) {
    EXPECT_EQ(pc::dos_close(h), 0);
  }
}

// Told to end (a Ctrl-Break, SIGTERM; a hang-up, SIGHUP) during a lock wait,
// DOS gives up on the lock half a second later, as a wait that ran out
// does, and so does every lock wait after; the lock taken within that time
// is still had.
TEST_F(DosTest, ALockWaitEndsSoonAfterTheProgramIsToldToEnd) {
  struct Case {
    const char* name;
    void (*tell)();
  } cases[] = {{"Ctrl-Break", pc::Machine::signal_break}, {"hang-up", pc::Machine::signal_hangup}};
  for (const Case& c : cases) {
    boot(nullptr);
    // As the door's own: a Ctrl-Break asks the session to end, no more.
    pc::setvect(pc::vec::kBreak, [](pc::Regs&) {});
    write_host_file(dir_ / "TAVRO.USR", "players");
    int other = ::open((dir_ / "TAVRO.USR").c_str(), O_RDWR);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    host_->waits = 0;
    host_->on_wait = [&](int wait) {
      if (wait == 3) c.tell();
    };
    std::uint64_t before = clock_.now_ns();
    int h = -1;
    EXPECT_EQ(pc::dos_open("T:\\TAVRO.USR", kReadWrite | kDenyAll, &h), 32) << c.name;
    std::uint64_t took = clock_.now_ns() - before;
    EXPECT_GE(took, 500'000'000ull) << c.name;
    EXPECT_LT(took, 800'000'000ull) << c.name;
    // The next wait is over at once: the half second is spent.
    before = clock_.now_ns();
    EXPECT_EQ(pc::dos_open("T:\\TAVRO.USR", kRead | kDenyWrite, &h), 32) << c.name;
    EXPECT_LT(clock_.now_ns() - before, 100'000'000ull) << c.name;
    // A lock to be had is had still.
    ::close(other);
    EXPECT_EQ(pc::dos_open("T:\\TAVRO.USR", kReadWrite | kDenyAll, &h), 0) << c.name;
    EXPECT_EQ(pc::dos_close(h), 0);
    host_->on_wait = nullptr;
  }
}

TEST_F(DosTest, TwentyFilesAtMost) {
  write_host_file(dir_ / "FILE.TXT", "x");
  std::vector<int> handles;
  for (int i = 0; i < pc::Dos::kMaxOpenFiles; ++i) handles.push_back(open("T:\\FILE.TXT", kRead));
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(handles.back(), 5 + pc::Dos::kMaxOpenFiles - 1);
  int h = -1;
  EXPECT_EQ(pc::dos_open("T:\\FILE.TXT", kRead, &h), 4);
  // A closed handle's number is the next one given out.
  ASSERT_EQ(pc::dos_close(handles[3]), 0);
  EXPECT_EQ(open("T:\\FILE.TXT", kRead), handles[3]);
  for (int handle : handles) ASSERT_EQ(pc::dos_close(handle), 0);
  EXPECT_EQ(dos().open_files(), 0);
}

TEST_F(DosTest, SharingModesShareReadersAndExcludeTheRest) {
  write_host_file(dir_ / "TAVRO.USR", "players");
  int a = open("T:\\TAVRO.USR", kRead | kDenyWrite);
  int b = open("T:\\TAVRO.USR", kRead | kDenyWrite);  // readers share
  int c = open("T:\\TAVRO.USR", kRead | kDenyNone);   // no lock at all
  int h = -1;
  std::uint64_t before = clock_.now_ns();
  EXPECT_EQ(pc::dos_open("T:\\TAVRO.USR", kReadWrite | kDenyAll, &h), 32);
  EXPECT_GE(clock_.now_ns() - before, 5'000'000'000ull);
  EXPECT_LT(clock_.now_ns() - before, 5'200'000'000ull);
  ASSERT_EQ(pc::dos_close(a), 0);
  ASSERT_EQ(pc::dos_close(b), 0);
  // The locks went with the handles.
  before = clock_.now_ns();
  int d = open("T:\\TAVRO.USR", kReadWrite | kDenyAll);
  EXPECT_EQ(clock_.now_ns(), before);
  EXPECT_EQ(pc::dos_open("T:\\TAVRO.USR", kRead | kDenyWrite, &h), 32);
  ASSERT_EQ(pc::dos_close(c), 0);
  ASSERT_EQ(pc::dos_close(d), 0);
  EXPECT_EQ(dos().open_files(), 0);
}

TEST_F(DosTest, LockHeldByAnotherProcessTimesOutOnMachineTime) {
  write_host_file(dir_ / "TAVRO.SCR", "scores");
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another node of the BBS holding the score file.
    close(ready[0]);
    close(release[1]);
    int fd = ::open((dir_ / "TAVRO.SCR").c_str(), O_RDWR);
    char c = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    if (read(release[0], &c, 1) < 0) _exit(1);  // until the test closes its end
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  int h = -1;
  std::uint64_t before = clock_.now_ns();
  EXPECT_EQ(pc::dos_open("T:\\TAVRO.SCR", kReadWrite | kDenyAll, &h), 32);
  EXPECT_GE(clock_.now_ns() - before, 5'000'000'000ull);
  EXPECT_EQ(dos().open_files(), 0);

  close(release[1]);
  int status = 0;
  waitpid(child, &status, 0);
  close(ready[0]);
  EXPECT_EQ(pc::dos_open("T:\\TAVRO.SCR", kReadWrite | kDenyAll, &h), 0);
  EXPECT_EQ(pc::dos_close(h), 0);
}

TEST_F(DosTest, AWaiterGetsTheFileThatWasRenamedOverTheOldOne) {
  write_host_file(dir_ / "tavro.scr", "old list");
  // Another node holds the list, writes its new version beside it, renames
  // it over the old one and lets go, while this node waits for the lock.
  int other = ::open((dir_ / "tavro.scr").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  host_->on_wait = [&](int wait) {
    if (wait != 3 || other < 0) return;
    write_host_file(dir_ / "tavro.tmp", "new list");
    fs::rename(dir_ / "tavro.tmp", dir_ / "tavro.scr");
    ::close(other);
    other = -1;
  };
  int h = open("T:\\TAVRO.SCR", kReadWrite | kDenyAll);
  EXPECT_LT(clock_.now_ns(), 1'000'000'000ull);
  char buf[16] = {};
  unsigned got = 0;
  ASSERT_EQ(pc::dos_read(h, buf, sizeof buf, &got), 0);
  EXPECT_EQ(std::string(buf, got), "new list");

  // And it holds the lock on the new file, not on the replaced one.
  int probe = ::open((dir_ / "tavro.scr").c_str(), O_RDONLY);
  EXPECT_NE(flock(probe, LOCK_SH | LOCK_NB), 0);
  ::close(probe);
  ASSERT_EQ(pc::dos_close(h), 0);
}

TEST_F(DosTest, AWaiterOnAFileRemovedMeanwhileFindsItMissing) {
  write_host_file(dir_ / "tavro.usr", "players");
  int other = ::open((dir_ / "tavro.usr").c_str(), O_RDWR);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  host_->on_wait = [&](int) {
    if (other < 0) return;
    fs::remove(dir_ / "tavro.usr");
    ::close(other);
    other = -1;
  };
  int h = -1;
  EXPECT_EQ(pc::dos_open("T:\\TAVRO.USR", kRead | kDenyWrite, &h), 2);
  EXPECT_EQ(dos().open_files(), 0);
}

TEST_F(DosTest, DateAndTimeComeFromTheMachineClock) {
  pc::Regs r;
  r.set_ah(pc::dos_fn::kGetDate);
  pc::int86(pc::vec::kDos, r);
  EXPECT_EQ(r.cx, 2026);
  EXPECT_EQ(r.dh(), 12);
  EXPECT_EQ(r.dl(), 22);
  EXPECT_EQ(r.al(), 2);  // a Tuesday

  clock_.advance(1'500'000'000);  // over midnight
  r = {};
  r.set_ah(pc::dos_fn::kGetTime);
  pc::int86(pc::vec::kDos, r);
  EXPECT_EQ(r.ch(), 0);
  EXPECT_EQ(r.cl(), 0);
  EXPECT_EQ(r.dh(), 0);
  EXPECT_EQ(r.dl(), 50);
  r = {};
  r.set_ah(pc::dos_fn::kGetDate);
  pc::int86(pc::vec::kDos, r);
  EXPECT_EQ(r.dl(), 23);
  EXPECT_EQ(r.al(), 3);
}

TEST_F(DosTest, CalendarTimeIsTheLocalClockWithoutAZone) {
  start_ = {};
  start_.year = 2000;
  start_.month = 3;
  start_.day = 1;
  start_.hour = 12;
  start_.minute = 34;
  start_.second = 56;
  boot(nullptr);
  EXPECT_EQ(pc::dos_time(), 951914096L);  // 2000-03-01 12:34:56 taken as UTC
  clock_.advance(2'000'000'000);
  EXPECT_EQ(pc::dos_time(), 951914098L);
}

// Past 2038 too, where a 32-bit count of seconds has run out.
TEST_F(DosTest, CalendarTimeOutlasts2038) {
  start_ = {};
  start_.year = 2040;
  start_.month = 7;
  start_.day = 1;
  boot(nullptr);
  EXPECT_EQ(pc::dos_time(), std::int64_t{2224713600});
}

std::string g_exit_order;
void exit_a() { g_exit_order += 'a'; }
void exit_b() { g_exit_order += 'b'; }
void exit_c() { g_exit_order += 'c'; }
void exit_ending_again() {
  g_exit_order += 'T';
  pc::dos_terminate(7);
}

TEST_F(DosTest, TerminateRunsTheAtExitListLastFirstThenUnwinds) {
  g_exit_order.clear();
  pc::dos_atexit(exit_a);
  pc::dos_atexit(exit_b);
  pc::dos_atexit(exit_c);
  try {
    pc::dos_terminate(3);
    FAIL() << "terminate returned";
  } catch (const pc::Terminated& t) {
    EXPECT_EQ(t.code, 3);
  }
  EXPECT_EQ(g_exit_order, "cba");

  // An entry that ends the program again finishes the list, each entry once.
  g_exit_order.clear();
  pc::dos_atexit(exit_a);
  pc::dos_atexit(exit_ending_again);
  pc::dos_atexit(exit_c);
  try {
    pc::Regs r;
    r.ax = 0x4C01;  // terminate with return code 1
    pc::int86(pc::vec::kDos, r);
    FAIL() << "terminate returned";
  } catch (const pc::Terminated& t) {
    EXPECT_EQ(t.code, 7);
  }
  EXPECT_EQ(g_exit_order, "cTa");

  // The list holds 32 entries, as a C runtime's.
  g_exit_order.clear();
  for (int i = 0; i < pc::Dos::kMaxAtExit + 3; ++i) pc::dos_atexit(exit_a);
  EXPECT_THROW(pc::dos_terminate(0), pc::Terminated);
  EXPECT_EQ(g_exit_order, std::string(pc::Dos::kMaxAtExit, 'a'));
}

TEST_F(DosTest, StandardOutputGoesToTheHostWithoutAView) {
  unsigned put = 0;
  ASSERT_EQ(pc::dos_write(1, "Can't open file\n", 16, &put), 0);
  EXPECT_EQ(put, 16u);
  ASSERT_EQ(pc::dos_write(2, "oops", 4, &put), 0);
  EXPECT_EQ(host_->errors, "Can't open file\noops");
  ASSERT_EQ(pc::dos_write(4, "printer", 7, &put), 0);  // PRN: accepted, goes nowhere
  EXPECT_EQ(put, 7u);
  EXPECT_EQ(host_->errors, "Can't open file\noops");
  char c;
  unsigned got = 1;
  ASSERT_EQ(pc::dos_read(0, &c, 1, &got), 0);
  EXPECT_EQ(got, 0u);
}

TEST_F(DosTest, StandardOutputGoesThroughDisplayCharacterWhileTheViewIsUp) {
  boot(&view_);
  g_displayed.clear();
  g_previous_dos = pc::getvect(pc::vec::kDos);
  pc::setvect(pc::vec::kDos, record_display);
  unsigned put = 0;
  ASSERT_EQ(pc::dos_write(1, "Hi\r\n", 4, &put), 0);
  EXPECT_EQ(put, 4u);
  EXPECT_EQ(g_displayed, "Hi\r\n");
  EXPECT_EQ(host_->errors, "");

  // DOS's own Ctrl-Break answer: ^C on the screen, then the program ends.
  g_displayed.clear();
  pc::Regs r;
  try {
    pc::int86(pc::vec::kBreak, r);
    FAIL() << "INT 23h returned";
  } catch (const pc::Terminated& t) {
    EXPECT_EQ(t.code, 0);
  }
  EXPECT_EQ(g_displayed, "^C\r\n");
  pc::setvect(pc::vec::kDos, g_previous_dos);
}

TEST_F(DosTest, TheEnvironmentStartsAsTheHostsWithAComspec) {
  const char* saved_comspec = std::getenv("COMSPEC");
  std::string comspec = saved_comspec ? saved_comspec : "";
  const char* saved_shell = std::getenv("SHELL");
  std::string shell = saved_shell ? saved_shell : "";
  ::setenv("TAVRO_DOS_TEST", "from the host", 1);
  ::unsetenv("COMSPEC");
  ::setenv("SHELL", "/bin/someshell", 1);
  boot(nullptr);
  EXPECT_STREQ(pc::dos_getenv("TAVRO_DOS_TEST"), "from the host");
  EXPECT_STREQ(pc::dos_getenv("COMSPEC"), "/bin/someshell");

  ::unsetenv("SHELL");
  boot(nullptr);
  EXPECT_STREQ(pc::dos_getenv("COMSPEC"), "/bin/sh");

  // The program's changes stay in the program.
  dos().set_env("TAVRO_DOS_TEST", "changed");
  EXPECT_STREQ(pc::dos_getenv("TAVRO_DOS_TEST"), "changed");
  EXPECT_STREQ(std::getenv("TAVRO_DOS_TEST"), "from the host");
  dos().set_env("TAVRO_DOS_TEST", "");
  EXPECT_EQ(pc::dos_getenv("TAVRO_DOS_TEST"), nullptr);

  ::unsetenv("TAVRO_DOS_TEST");
  if (saved_shell) ::setenv("SHELL", shell.c_str(), 1);
  if (saved_comspec) ::setenv("COMSPEC", comspec.c_str(), 1);
}

// ---- Program execution ------------------------------------------------------

TEST_F(DosTest, ExecHandsTheTailsWordsOverAsTheyAre) {
  // A descriptor someone forgot to mark close-on-exec is not passed on.
  int stray = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(stray, 3);
  script("args.sh",
         "out=\"$TAVRO_EXEC_OUT\"\n"
         "printf '%s\\n' \"$#\" \"$@\" > \"$out\"\n"
         "if [ -e /proc/self/fd/$1 ]; then echo inherited; else echo closed; fi >> \"$out\"\n"
         "read line; echo \"read gave $?\" >> \"$out\"\n");
  dos().set_env("TAVRO_EXEC_OUT", (dir_ / "out.txt").string());
  std::string tail = std::to_string(stray) + "  two;rm $(x) *";
  EXPECT_EQ(pc::dos_exec("T:\\ARGS.SH", tail.c_str()), 0);
  ::close(stray);
  EXPECT_EQ(read_host_file(dir_ / "out.txt"),
            "4\n" + std::to_string(stray) + "\ntwo;rm\n$(x)\n*\nclosed\nread gave 1\n");
}

TEST_F(DosTest, ExecLendsTheTerminalAndGivesTheExitCode) {
  boot(&lender_);
  script("seven.sh", "exit 7\n");
  EXPECT_EQ(pc::dos_exec("T:\\seven.sh", ""), 0);
  EXPECT_EQ(pc::dos_exit_code(), 7);
  EXPECT_EQ(lender_.suspends, 1);
  EXPECT_EQ(lender_.resumes, 1);

  // A bare name is found along the DOS PATH.
  dos().set_env("PATH", "/nonexistent:" + dir_.string());
  script("three.sh", "exit 3\n");
  EXPECT_EQ(pc::dos_exec("three.sh", nullptr), 0);
  EXPECT_EQ(pc::dos_exit_code(), 3);
  EXPECT_EQ(lender_.resumes, 2);
}

TEST_F(DosTest, ExecErrors) {
  EXPECT_EQ(pc::dos_exec("T:\\NO-SUCH.EXE", ""), 2);
  EXPECT_EQ(pc::dos_exec("T:\\", ""), 5);
  write_host_file(dir_ / "plain.txt", "not a program\n");
  fs::permissions(dir_ / "plain.txt", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(pc::dos_exec("T:\\plain.txt", ""), 5);
  EXPECT_EQ(pc::dos_exec("", ""), 2);
}

// Told to end while a program runs (a Ctrl-Break or SIGTERM, a hang-up, the
// caller gone from the line), DOS hangs the program up and returns, so the
// session can close before the BBS's SIGKILL: SIGHUP to its process group,
// and SIGKILL for one deaf to it.  A line on a port the door never opened
// (a local session's) is nobody's caller: its carrier going stops nothing.
TEST_F(DosTest, ARunningProgramIsHungUpWhenTheProgramIsToldToEnd) {
  // The caller's line, whose carrier another thread drops.
  class DroppingLine : public pc::FakeLine {
   public:
    std::atomic<bool> carrier{true};
    std::uint8_t modem_status() override { return carrier ? status : status & ~pc::backend::modem::kDcd; }
  };
  struct Case {
    const char* name;
    const char* body;
    int tell;  // 0 Ctrl-Break, 1 hang-up, 2 the caller goes
    int exit_code;
    bool port_open = true;  // the door has addressed COM1
  } cases[] = {
      {"Ctrl-Break", "sleep 30\n", 0, 128 + SIGHUP},
      {"hang-up", "sleep 30\n", 1, 128 + SIGHUP},
      {"caller gone", "sleep 30\n", 2, 128 + SIGHUP},
      {"deaf to SIGHUP", "trap '' HUP\nsleep 30\n", 0, 128 + SIGKILL},
      {"an unused line's caller gone", "sleep 1\n", 2, 0, false},
  };
  for (const Case& c : cases) {
    boot(nullptr);
    pc::setvect(pc::vec::kBreak, [](pc::Regs&) {});  // the door's: the session ends, no more
    DroppingLine line;
    machine_->attach_line(1, &line);
    if (c.port_open) pc::inp(0x3FE);
    script("shell.sh", c.body);
    auto told = std::chrono::steady_clock::now();
    std::thread teller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      told = std::chrono::steady_clock::now();
      if (c.tell == 0) pc::Machine::signal_break();
      if (c.tell == 1) pc::Machine::signal_hangup();
      if (c.tell == 2) line.carrier = false;
    });
    EXPECT_EQ(pc::dos_exec("T:\\shell.sh", ""), 0) << c.name;
    auto back = std::chrono::steady_clock::now();
    teller.join();
    EXPECT_EQ(pc::dos_exit_code(), c.exit_code) << c.name;
    if (c.port_open) {
      EXPECT_LT(back - told, std::chrono::milliseconds(800)) << c.name;
    } else {
      EXPECT_GT(back - told, std::chrono::milliseconds(600)) << c.name << ": the program ran its course";
    }
    machine_->attach_line(1, nullptr);
    machine_.reset();
  }
}

}  // namespace
