// The Win32 drive: what the nodes of a BBS sharing one game folder rely on
// (locks that exclude each other but never a read or a write, a file
// replaced under a name another node holds open), DOS's answers for missing
// files and folders, names matched but for case, and drive letters kept.
// Each open here is a node of its own: Windows' locks belong to a handle.
#include "host/win32/win32_drive.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pc/dos.h"
#include "pc/backend/host.h"
#include "pc/machine.h"
#include "tests/support/scratch_folder.h"

namespace host_test {
namespace {

namespace fs = std::filesystem;
using pc::backend::Access;
using pc::backend::Create;
using pc::backend::HostError;
using pc::backend::LockKind;
using pc::backend::LockResult;

class Win32DriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tavro::test::make_scratch_folder("win32-drive");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string path(const std::string& name) const { return dir_ + "\\" + name; }

  void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  std::string read_file(const std::string& name) {
    std::ifstream in(path(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::unique_ptr<pc::backend::DriveFile> open(const std::string& name, Access access = Access::kReadWrite) {
    HostError error = HostError::kNone;
    auto f = drive_.open(path(name), access, Create::kNo, error);
    EXPECT_NE(f, nullptr) << name << " error " << static_cast<int>(error);
    return f;
  }

  std::string dir_;
  host::HostDrive drive_;
};

TEST_F(Win32DriveTest, LocksExcludeEachOtherAsDosSharingDoes) {
  write_file("tavro.usr", "players");
  struct Case {
    LockKind held, wanted;
    LockResult got;
  };
  const Case cases[] = {
      {LockKind::kShared, LockKind::kShared, LockResult::kTaken},
      {LockKind::kShared, LockKind::kExclusive, LockResult::kBusy},
      {LockKind::kExclusive, LockKind::kShared, LockResult::kBusy},
      {LockKind::kExclusive, LockKind::kExclusive, LockResult::kBusy},
  };
  for (const Case& c : cases) {
    auto holder = open("tavro.usr");
    auto other = open("tavro.usr");
    ASSERT_EQ(holder->lock(c.held, 0), LockResult::kTaken);
    EXPECT_EQ(other->lock(c.wanted, 0), c.got);
    // The holder gone, its lock goes with it.
    holder.reset();
    EXPECT_EQ(other->lock(c.wanted, 0), LockResult::kTaken);
  }
}

TEST_F(Win32DriveTest, ALockNeverBlocksAnotherHandlesReadsAndWrites) {
  write_file("tavro.scr", "0123456789");
  auto holder = open("tavro.scr");
  ASSERT_EQ(holder->lock(LockKind::kExclusive, 0), LockResult::kTaken);
  auto other = open("tavro.scr");
  char buf[10];
  std::size_t got = 0, put = 0;
  ASSERT_TRUE(other->read(buf, sizeof buf, got));
  EXPECT_EQ(std::string(buf, got), "0123456789");
  std::uint64_t pos = 0;
  ASSERT_TRUE(other->seek(0, pc::backend::SeekFrom::kStart, pos));
  ASSERT_TRUE(other->write("ab", 2, put));
  EXPECT_EQ(put, 2u);
}

TEST_F(Win32DriveTest, AWaitForALockEndsWhenItsHolderLetsGoOrItsTimeIsOut) {
  write_file("tavro.usr", "");
  auto holder = open("tavro.usr");
  auto waiter = open("tavro.usr");
  ASSERT_EQ(holder->lock(LockKind::kExclusive, 0), LockResult::kTaken);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(waiter->lock(LockKind::kExclusive, 50'000'000), LockResult::kBusy);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
  holder.reset();
  EXPECT_EQ(waiter->lock(LockKind::kExclusive, 2'000'000'000), LockResult::kTaken);
}

TEST_F(Win32DriveTest, ReplacingAFileAnotherNodeHoldsOpenLeavesItTheOldOne) {
  write_file("tavro.scr", "old list");
  auto reader = open("tavro.scr", Access::kRead);
  ASSERT_TRUE(reader->named_by(path("tavro.scr")));
  write_file("tavro.$$$", "new list");
  auto fresh = open("tavro.$$$");
  ASSERT_TRUE(fresh->commit());
  fresh.reset();
  ASSERT_EQ(drive_.rename(path("tavro.$$$"), path("tavro.scr")), HostError::kNone);
  EXPECT_EQ(read_file("tavro.scr"), "new list");
  EXPECT_FALSE(fs::exists(path("tavro.$$$")));
  // The node that had it open reads the old file to its end and can tell
  // that the name is another file's now.
  char buf[16];
  std::size_t got = 0;
  ASSERT_TRUE(reader->read(buf, sizeof buf, got));
  EXPECT_EQ(std::string(buf, got), "old list");
  EXPECT_FALSE(reader->named_by(path("tavro.scr")));
}

// Where the target is held open and Windows cannot replace it in one step
// (wine, FAT), the old file is moved aside before the new one takes the
// name.  A node opening the name meanwhile, and a next run after a node was
// ended between the two moves, still finds a whole file under it.
TEST_F(Win32DriveTest, ANameReplacedUnderItsHoldersIsNeverMissingToAnOpen) {
  write_file("tavro.scr", "list 0");
  std::atomic<bool> done{false};
  std::atomic<int> missing{0}, torn{0};
  std::thread other_node([&] {
    pc::backend::HostError error = HostError::kNone;
    while (!done) {
      auto f = drive_.open(path("tavro.scr"), Access::kRead, Create::kNo, error);
      if (!f) {
        missing++;
        continue;
      }
      char buf[16];
      std::size_t got = 0;
      if (!f->read(buf, sizeof buf, got) || std::string(buf, got).rfind("list ", 0) != 0) torn++;
    }
  });
  for (int i = 1; i <= 200; ++i) {
    auto holder = open("tavro.scr");
    ASSERT_EQ(holder->lock(LockKind::kExclusive, 0), LockResult::kTaken);
    write_file("tavro.scr$", "list " + std::to_string(i));
    ASSERT_EQ(drive_.rename(path("tavro.scr$"), path("tavro.scr")), HostError::kNone) << i;
  }
  done = true;
  other_node.join();
  EXPECT_EQ(missing, 0) << "opens that found no tavro.scr";
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(read_file("tavro.scr"), "list 200");
  // Nothing of the moves is left beside it.
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().filename(), "tavro.scr") << entry.path();
  }
}

// What a node ended at each step of such a replacement leaves (the new file
// under its pending name "<name>.new", the old one set aside as
// "<name>.<process>-<n>.old"): the name opens on a whole file, the old or
// the new, and the next replacement leaves nothing of it behind.
TEST_F(Win32DriveTest, AReplacementCutShortByAKillLeavesTheNameAWholeFile) {
  struct Case {
    const char* step;
    std::vector<std::pair<std::string, std::string>> files;
    std::string opens_on;
  };
  const Case cases[] = {
      {"the new file has its pending name", {{"tavro.scr", "old"}, {"tavro.scr.new", "new"}}, "old"},
      {"the old file is set aside", {{"tavro.scr.new", "new"}, {"tavro.scr.77-1.old", "old"}}, "new"},
      {"the new file has the name", {{"tavro.scr", "new"}, {"tavro.scr.77-1.old", "old"}}, "new"},
  };
  for (const Case& c : cases) {
    fs::remove(path("tavro.scr"));
    for (const auto& [name, bytes] : c.files) write_file(name, bytes);
    HostError error = HostError::kNone;
    EXPECT_EQ(drive_.open(path("tavro.scr"), Access::kReadWrite, Create::kNew, error), nullptr) << c.step;
    EXPECT_EQ(error, HostError::kFileExists) << c.step;
    auto holder = open("tavro.scr");
    ASSERT_NE(holder, nullptr) << c.step;
    char buf[8];
    std::size_t got = 0;
    ASSERT_TRUE(holder->read(buf, sizeof buf, got));
    EXPECT_EQ(std::string(buf, got), c.opens_on) << c.step;

    write_file("tavro.scr$", "newer");
    ASSERT_EQ(drive_.rename(path("tavro.scr$"), path("tavro.scr")), HostError::kNone) << c.step;
    holder.reset();
    EXPECT_EQ(read_file("tavro.scr"), "newer") << c.step;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      EXPECT_EQ(entry.path().filename(), "tavro.scr") << c.step << ": " << entry.path();
    }
  }
}

TEST_F(Win32DriveTest, MissingFilesAndFoldersAnswerAsDosDoes) {
  write_file("there", "x");
  fs::create_directory(path("folder"));
  struct Case {
    std::string name;
    Create create;
    HostError error;
  };
  const Case cases[] = {
      {"missing", Create::kNo, HostError::kFileNotFound},
      {"nowhere\\file", Create::kNo, HostError::kPathNotFound},
      {"nowhere\\file", Create::kTruncate, HostError::kPathNotFound},
      {"there", Create::kNew, HostError::kFileExists},
      {"folder", Create::kNo, HostError::kAccessDenied},
  };
  for (const Case& c : cases) {
    HostError error = HostError::kNone;
    EXPECT_EQ(drive_.open(path(c.name), Access::kReadWrite, c.create, error), nullptr) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  // A folder opens for reading alone, as no regular file, as on POSIX.
  HostError error = HostError::kNone;
  auto folder = drive_.open(path("folder"), Access::kRead, Create::kNo, error);
  ASSERT_NE(folder, nullptr);
  EXPECT_FALSE(folder->regular());
  EXPECT_EQ(drive_.remove(path("folder")), HostError::kAccessDenied);
  EXPECT_EQ(drive_.remove(path("missing")), HostError::kFileNotFound);
  EXPECT_EQ(drive_.rename(path("missing"), path("other")), HostError::kFileNotFound);
}

TEST_F(Win32DriveTest, ANameIsFoundButForCaseInItsOwnSpelling) {
  write_file("Tavro.Scr", "x");
  EXPECT_EQ(drive_.find_name(dir_, "Tavro.Scr"), "Tavro.Scr");
  EXPECT_EQ(drive_.find_name(dir_, "TAVRO.SCR"), "Tavro.Scr");
  EXPECT_EQ(drive_.find_name(dir_, "tavro.usr"), "");
  EXPECT_EQ(drive_.find_name(dir_, "*"), "");
}

TEST_F(Win32DriveTest, ADropFilesDriveLetterIsTheHostsOwnUnlessMapped) {
  pc::backend::VirtualClock clock;
  pc::backend::Host host(clock, nullptr);
  host.set_drive(&drive_);
  pc::Machine machine(host);
  write_file("PCBOARD.SYS", "x");
  // The scratch folder as a drop file names it: its drive letter, its
  // folders, the file in another case.
  std::string slashed = dir_;
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  ASSERT_EQ(slashed[1], ':');
  EXPECT_EQ(machine.dos.host_path((dir_ + "\\pcboard.sys").c_str()), slashed + "/PCBOARD.SYS");
  machine.dos.set_env("TAVRO_DRIVE_Q", dir_);
  EXPECT_EQ(machine.dos.host_path("Q:\\PCBOARD.SYS"), dir_ + "/PCBOARD.SYS");
}

}  // namespace
}  // namespace host_test
