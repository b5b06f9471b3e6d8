// The month's rollover as the sysop's cron runs it: `tavro --new-month` as a
// process of its own.  While two nodes play whole games one after another
// in the same folder, one node's game ends while the score file is held,
// and the rollover starts while that node waits for it, so the two race for
// the lock; either way every finished game is afterwards in exactly one of
// the two months' files, and the bulletins name last month's best.  Then a
// second rollover of the same month, files that cannot be written, a huge
// score file, and the rollover killed at each of its system calls.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "caller_line.h"
#include "process.h"
#include "tests/support/session.h"

namespace tavro::test {
namespace {

using namespace std::chrono_literals;

constexpr int kGames = 5;     // each node's, in one session
constexpr int kHeldGame = 3;  // node 1's game that ends while the score file is held
constexpr std::size_t kRecord = 39;

// A one-shot signal between the test and a caller's thread.
class Signal {
 public:
  void raise() {
    std::lock_guard<std::mutex> lock(mu_);
    raised_ = true;
    cv_.notify_all();
  }
  bool wait(std::chrono::seconds limit = 60s) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, limit, [this] { return raised_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool raised_ = false;
};

// The file under the name, locked as a node locks it: a node may replace
// the file between the open and the lock, and a lock on the file it
// replaced would hold nobody up.  The descriptor, or -1.
int lock_file_under_name(const std::string& path) {
  for (int attempt = 0; attempt < 100; attempt++) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat held {
    }, named{};
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
        held.st_ino == named.st_ino && held.st_dev == named.st_dev)
      return fd;
    ::close(fd);
  }
  return -1;
}

// The names of a score file's records, one per record.
std::vector<std::string> record_names(const std::string& bytes) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at + kRecord <= bytes.size(); at += kRecord)
    names.emplace_back(bytes.c_str() + at);  // NUL-padded field
  return names;
}

int count(const std::vector<std::string>& names, const std::string& name) {
  int n = 0;
  for (const auto& x : names) n += x == name;
  return n;
}

// Plays kGames whole games on the line, another one after each.  Before the
// key that ends game `hold_at`, it tells `ready` and waits for `go`; after
// that game it waits for `after` too.
void play_games(CallerLine& line, int hold_at, Signal* ready, Signal* go, Signal* after) {
  ASSERT_TRUE(line.wait_for("to continue")) << line.screen.dump();
  line.send("\r");
  for (int game = 1; game <= kGames; game++) {
    ASSERT_TRUE(line.wait_for("your Command? >")) << line.screen.dump();
    line.send("l2");
    ASSERT_TRUE(line.wait_for("Caracas", 30)) << line.screen.dump();
    ASSERT_TRUE(line.wait_for("your Command? >")) << line.screen.dump();
    if (game == hold_at) {
      ready->raise();
      ASSERT_TRUE(go->wait());
    }
    line.send("x");
    ASSERT_TRUE(line.wait_for("to view the Top Scores? (Y/n)>", 30)) << line.screen.dump();
    if (game == hold_at) {
      ASSERT_TRUE(after->wait());
    }
    line.send("n");
    ASSERT_TRUE(line.wait_for("play another game?")) << line.screen.dump();
    line.send(game < kGames ? "y" : "n");
  }
  ASSERT_TRUE(line.wait_for("Thank You for using")) << line.screen.dump();
}

TEST(NewMonth, WhileTwoNodesPlayEveryFinishedGameIsInExactlyOneMonth) {
  TempDir dir;
  write_remote_node(dir.path());
  const std::string users[2] = {"CALLER ONE", "CALLER TWO"};
  std::vector<std::unique_ptr<DoorProcess>> doors;
  for (int n = 1; n <= 2; ++n) {
    std::string node = "NODE" + std::to_string(n);
    std::filesystem::create_directory(dir.file(node));
    DoorSys door_sys;
    door_sys.com_port = 1;
    door_sys.node = std::to_string(n);
    door_sys.user_name = users[n - 1];
    std::ofstream(dir.file(node + "/DOOR.SYS"), std::ios::binary) << door_sys_text(door_sys);
    Config config;
    config.drop_file_path = node + "\\DOOR.SYS";
    config.max_moves = "1";
    config.max_games_per_day = 10;
    config.max_top_scores = "50";
    std::ofstream(dir.file(node + ".cfg"), std::ios::binary) << config_bytes(config);
    doors.push_back(std::make_unique<DoorProcess>(
        DoorProcess::Launch{.dir = dir.path(),
                            .args = {node + ".cfg"},
                            .env = {"TAVRO_CLOCK=2026-12-31T23:50:0" + std::to_string(n), "TAVRO_COM1=listen:0"}}));
  }

  Signal ready, go, rolled;
  std::vector<std::thread> callers;
  for (int i = 0; i < 2; ++i) {
    int port = doors[static_cast<std::size_t>(i)]->wait_for_listen_port();
    ASSERT_GT(port, 0) << doors[static_cast<std::size_t>(i)]->error_text();
    callers.emplace_back([&, i, port] {
      CallerLine caller(CallerLine::connect_local(port), true, false);
      if (i == 0) {
        play_games(caller, kHeldGame, &ready, &go, &rolled);
      } else {
        play_games(caller, 0, nullptr, nullptr, nullptr);
      }
      caller.wait_closed();
    });
  }

  // Node 1's game ends while the score file is held here, so that node
  // waits for the lock; the rollover starts and waits too; then the lock is
  // let go and they race.  Both waits stay well inside DOS's five seconds.
  ProcessResult rollover;
  ASSERT_TRUE(ready.wait());
  {
    int held = lock_file_under_name(dir.file("tavro.scr"));
    ASSERT_GE(held, 0);
    go.raise();
    std::this_thread::sleep_for(300ms);
    std::thread tool([&] { rollover = run_process(tavro_binary(), {"--new-month", "NODE1.cfg"}, dir.path()); });
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(std::filesystem::exists(dir.file("tavro.lms"))) << "the rollover did not wait for the lock";
    ::close(held);
    tool.join();
  }
  rolled.raise();
  for (auto& t : callers) t.join();
  for (auto& d : doors) EXPECT_EQ(d->wait_exit(), 0) << d->error_text();

  EXPECT_EQ(rollover.exit_code, 0) << rollover.err;
  EXPECT_EQ(rollover.err, "");
  std::vector<std::string> last_month = record_names(dir.read("tavro.lms"));
  std::vector<std::string> this_month = record_names(dir.read("tavro.scr"));
  for (const std::string& user : users) {
    EXPECT_EQ(count(last_month, user) + count(this_month, user), kGames) << user;
  }
  // Node 1's first games were scored before, its last ones after.
  EXPECT_GE(count(last_month, users[0]), kHeldGame - 1);
  EXPECT_GE(count(this_month, users[0]), kGames - kHeldGame);

  ASSERT_FALSE(last_month.empty());
  const std::string moved = std::to_string(last_month.size()) + " scores (best " + last_month[0] + ", $";
  EXPECT_EQ(rollover.out.rfind("new month: " + moved, 0), 0u) << rollover.out;
  EXPECT_NE(rollover.out.find(" moved to tavro.lms, tavro.scr emptied, bulletins BLT-PLN.TXT and BLT-ANS.TXT "
                              "rewritten\n"),
            std::string::npos)
      << rollover.out;
  // The nodes' later games rewrote the bulletins: they still name last
  // month's best, and list this month's games.
  std::string plain = dir.read("BLT-PLN.TXT");
  std::size_t heading = plain.find("LAST MONTH'S TOP SMUGGLER");
  ASSERT_NE(heading, std::string::npos) << plain;
  std::size_t winner_line = plain.find("\r\n", plain.find("\r\n", heading) + 2) + 2;
  EXPECT_NE(plain.substr(winner_line, plain.find("\r\n", winner_line) - winner_line).find(last_month[0] + " on "),
            std::string::npos)
      << plain;
  EXPECT_NE(dir.read("BLT-ANS.TXT").find(last_month[0] + " \x1b[0;38;40mon "), std::string::npos);
}

// ---- The month's files as the rollover finds and leaves them ----

constexpr const char* kMonthStart = "TAVRO_CLOCK=2027-01-01T00:00:03";

// One stored score record of December.
std::string score_record(const std::string& name, std::int32_t worth) {
  std::string b = name;
  b.resize(26, '\0');
  std::string date = "12/20/26";
  date.resize(9, '\0');
  b += date;
  auto w = static_cast<std::uint32_t>(worth);
  for (int i = 0; i < 4; i++) b += static_cast<char>((w >> (8 * i)) & 0xFF);
  return b;
}

// December's list, best first, as the game leaves it: what the rollover
// moves to tavro.lms byte for byte.
const std::string kDecember = score_record("ALICE", 9000) + score_record("BOB", 500) + score_record("CAROL", 0);

// A node's folder a month after its last rollover: November's list in
// tavro.lms (made by that rollover, so its record is there too) and
// December's in tavro.scr.
void write_month_end(const TempDir& dir) {
  write_remote_node(dir.path(), "NEW CALLER");
  dir.write("tavro.scr", score_record("OCTOBER BEST", 100));
  ProcessResult november = run_process(tavro_binary(), {"--new-month", "tavro.cfg"}, dir.path(),
                                       {"TAVRO_CLOCK=2026-12-01T00:00:05"});
  ASSERT_EQ(november.exit_code, 0) << november.err;
  dir.write("tavro.scr", score_record("NOVEMBER BEST", 700) + score_record("NOVEMBER TOO", 600));
  november = run_process(tavro_binary(), {"--new-month", "tavro.cfg"}, dir.path(),
                         {"TAVRO_CLOCK=2026-12-01T00:00:07"});
  ASSERT_EQ(november.exit_code, 0) << november.err;
  dir.write("tavro.scr", kDecember);
}

bool exists(const TempDir& dir, const std::string& name) { return std::filesystem::exists(dir.file(name)); }

// Two rollovers started together (cron and the sysop, a retried job) wait
// for each other: the month moves once, and the second says so and changes
// nothing.  --force moves it again; the next month moves as usual.
TEST(NewMonth, ASecondRolloverOfTheMonthChangesNothing) {
  TempDir dir;
  write_month_end(dir);
  ProcessResult runs[2];
  {
    // Both wait for the score file's lock, as two cron jobs behind a node.
    int held = lock_file_under_name(dir.file("tavro.scr"));
    ASSERT_GE(held, 0);
    auto roll = [&](ProcessResult& r) {
      r = run_process(tavro_binary(), {"--new-month", "tavro.cfg"}, dir.path(), {kMonthStart});
    };
    std::thread first(roll, std::ref(runs[0]));
    std::thread second(roll, std::ref(runs[1]));
    std::this_thread::sleep_for(300ms);
    ::close(held);
    first.join();
    second.join();
  }
  const ProcessResult& moved = runs[0].out.empty() ? runs[1] : runs[0];
  const ProcessResult& again = runs[0].out.empty() ? runs[0] : runs[1];
  EXPECT_EQ(moved.exit_code, 0) << moved.err;
  EXPECT_EQ(moved.out.rfind("new month: 3 scores (best ALICE, $9000) moved to tavro.lms", 0), 0u) << moved.out;
  EXPECT_EQ(moved.err, "");
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err,
            "tavro: the month was already rolled over on 2027-01-01 at 00:00:03; nothing was changed (--force rolls "
            "it over again)\n");
  EXPECT_EQ(dir.read("tavro.lms"), kDecember);
  EXPECT_EQ(dir.read("tavro.scr"), "");

  // A game of January, then the rollover on purpose, with --force before or
  // after the configuration.
  dir.write("tavro.scr", score_record("JANUARY", 5));
  ProcessResult forced = run_process(tavro_binary(), {"--new-month", "tavro.cfg", "--force"}, dir.path(),
                                     {"TAVRO_CLOCK=2027-01-15T10:00:00"});
  EXPECT_EQ(forced.exit_code, 0) << forced.err;
  EXPECT_EQ(forced.out.rfind("new month: 1 score (best JANUARY, $5) moved", 0), 0u) << forced.out;
  EXPECT_EQ(dir.read("tavro.lms"), score_record("JANUARY", 5));
  forced = run_process(tavro_binary(), {"--new-month", "--force", "tavro.cfg"}, dir.path(), {kMonthStart});
  EXPECT_EQ(forced.out.rfind("new month: 0 scores moved", 0), 0u) << forced.out << forced.err;

  dir.write("tavro.scr", score_record("JANUARY", 5));
  ProcessResult february = run_process(tavro_binary(), {"--new-month", "tavro.cfg"}, dir.path(),
                                       {"TAVRO_CLOCK=2027-02-01T00:00:03"});
  EXPECT_EQ(february.exit_code, 0) << february.err;
  EXPECT_EQ(dir.read("tavro.lms"), score_record("JANUARY", 5));
}

// Whatever cannot be written (here a folder in the way of a temporary
// name) fails the rollover before anything changed: every file as it was,
// a long tavro.lms whole, and the one line says so.
TEST(NewMonth, AFileThatCannotBeWrittenLeavesEveryFileAsItWas) {
  struct Case {
    const char* blocked;
    const char* err;
  };
  const Case cases[] = {
      {"tavro.lms$", "tavro: tavro.lms could not be written: "},
      {"tavro.scr$", "tavro: tavro.scr could not be emptied: "},
      {"tavro.mov$", "tavro: tavro.mov could not be written: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocked);
    TempDir dir;
    write_month_end(dir);
    std::string long_last_month;  // 5,850 bytes, kept by hand beyond its first record
    for (int i = 0; i < 150; i++) long_last_month += score_record("KEPT " + std::to_string(i), 1000 - i);
    dir.write("tavro.lms", long_last_month);
    const std::string record = dir.read("tavro.mon");
    std::filesystem::create_directory(dir.file(c.blocked));
    dir.write(std::string(c.blocked) + "/keep", "x");

    ProcessResult r = run_process(tavro_binary(), {"--new-month", "tavro.cfg"}, dir.path(), {kMonthStart});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("; nothing was changed\n"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(dir.read("tavro.lms"), long_last_month);
    EXPECT_EQ(dir.read("tavro.scr"), kDecember);
    EXPECT_EQ(dir.read("tavro.mon"), record);
    EXPECT_FALSE(exists(dir, "tavro.mov"));
  }
}

// A score file of 3 GB (sparse: a crash of the disk, not of the game) is
// read no further than any list could reach, so the lock is not held while
// gigabytes go by: the sysop is told, and the month moves.
TEST(NewMonth, AHugeScoreFileIsReadOnlyAsFarAsAListGoes) {
  TempDir dir;
  write_month_end(dir);
  const off_t huge = 3LL * 1024 * 1024 * 1024;
  {
    int fd = ::open(dir.file("tavro.scr").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, huge), 0) << "no sparse files here";
    ::close(fd);
  }
  ProcessResult r = run_process(tavro_binary(), {"--new-month", "tavro.cfg"}, dir.path(), {kMonthStart});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "tavro: tavro.scr is damaged: " + std::to_string(huge) +
                       " bytes, more than any score list; only its first 1020 records were read, and the rest "
                       "goes when the list is next written\n");
  EXPECT_EQ(dir.read("tavro.lms").substr(0, kDecember.size()), kDecember);
  EXPECT_EQ(dir.read("tavro.scr"), "");
}

// ---- Killed at every system call ----
//
// The rollover runs under strace, which kills it with SIGKILL on entry to
// its n-th system call, for every n from its first look at tavro.scr to its
// end (the calls before change no file).  After each kill the month has
// not moved, has moved whole, or is half moved with its journal there; then
// the next run of the rollover, or the next node to finish a game, leaves
// it moved whole, every December score in exactly one month.

constexpr const char* kStrace = "/usr/bin/strace";
// LeakSanitizer cannot work under a tracer; nothing else is changed.
constexpr const char* kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0";
constexpr int kShards = 4;
constexpr auto kCopyFolder = std::filesystem::copy_options::recursive |
                             std::filesystem::copy_options::overwrite_existing;

// The rollover's system calls, by name, in order, and the index of the
// first that names tavro.scr.
std::vector<std::string> traced_calls(const std::string& dir, std::size_t& first_scr) {
  std::string trace = dir + "/trace.txt";
  ProcessResult r = run_process(kStrace, {"-f", "-qq", "-o", trace, tavro_binary(), "--new-month", "tavro.cfg"}, dir,
                                {kMonthStart, kNoLeakCheck});
  std::vector<std::string> calls;
  first_scr = std::string::npos;
  if (r.exit_code != 0) {
    ADD_FAILURE() << "the rollover under strace: exit " << r.exit_code << ": " << r.err;
    return calls;
  }
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    // "PID  name(arguments) = result", the PID padded with blanks.
    std::size_t name = line.find_first_not_of(' ', line.find_first_not_of("0123456789"));
    std::size_t paren = line.find('(', name);
    if (name == std::string::npos || paren == std::string::npos ||
        !std::islower(static_cast<unsigned char>(line[name])))
      continue;
    if (first_scr == std::string::npos && line.find("\"tavro.scr\"") != std::string::npos) first_scr = calls.size();
    calls.push_back(line.substr(name, paren - name));
  }
  std::filesystem::remove(trace);
  return calls;
}

std::vector<std::string> names_in(const std::string& bytes) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at + kRecord <= bytes.size(); at += kRecord) names.emplace_back(bytes.c_str() + at);
  return names;
}

class KilledRollover : public ::testing::TestWithParam<int> {};

TEST_P(KilledRollover, LeavesTheMonthMovedWholeOrNotAtAll) {
  if (!std::filesystem::exists(kStrace)) GTEST_SKIP() << "strace is not installed (scripts/install-deps.sh tests)";
  if (run_process(kStrace, {"-qq", "-o", "/dev/null", "/bin/true"}, "/").exit_code != 0)
    GTEST_SKIP() << "strace cannot trace here (ptrace refused)";
  TempDir base;
  write_month_end(base);
  std::size_t first_scr = 0;
  TempDir probe;
  std::filesystem::copy(base.path(), probe.path(), kCopyFolder);
  const std::vector<std::string> calls = traced_calls(probe.path(), first_scr);
  ASSERT_NE(first_scr, std::string::npos) << "the rollover under strace did not run, or never opened tavro.scr";
  const std::string november = base.read("tavro.lms");
  const std::string record = base.read("tavro.mon");

  int killed = 0, half = 0;
  for (std::size_t n = first_scr + static_cast<std::size_t>(GetParam()); n < calls.size(); n += kShards) {
    const std::string& call = calls[n];
    const long nth = std::count(calls.begin(), calls.begin() + static_cast<long>(n) + 1, call);
    SCOPED_TRACE("killed on entry to system call " + std::to_string(n) + ", " + call + " #" + std::to_string(nth));
    TempDir dir;
    std::filesystem::copy(base.path(), dir.path(), kCopyFolder);
    ProcessResult r = run_process(
        kStrace,
        {"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
         "inject=" + call + ":signal=KILL:when=" + std::to_string(nth), tavro_binary(), "--new-month", "tavro.cfg"},
        dir.path(), {kMonthStart, kNoLeakCheck});
    killed += r.exit_code != 0;

    const std::string scr = dir.read("tavro.scr"), lms = dir.read("tavro.lms");
    const bool pending = exists(dir, "tavro.mov");
    const bool untouched = !pending && scr == kDecember && lms == november && dir.read("tavro.mon") == record;
    const bool moved = !pending && scr.empty() && lms == kDecember && dir.read("tavro.mon") != record;
    EXPECT_TRUE(untouched || moved || pending)
        << "tavro.scr " << scr.size() << " bytes, tavro.lms " << lms.size() << " bytes, " << r.err;
    if (pending) {
      EXPECT_TRUE(lms == november || lms == kDecember) << lms.size();
      EXPECT_TRUE(scr == kDecember || scr.empty()) << scr.size();
    }

    // Half moved: every other time a node's game comes first and finishes
    // it, and lands in the new month.
    bool node_first = pending && half++ % 2 == 0;
    if (node_first) {
      // One game of one flight, no top scores, no other game.
      ProcessResult node = run_process(
          tavro_binary(), {"tavro.cfg"}, dir.path(),
          {"TAVRO_COM1=stdio", "TAVRO_CONSOLE=none", "TAVRO_CLOCK=2027-01-01T12:00:00,fast"}, " B4\rL2Xnn");
      EXPECT_EQ(node.exit_code, 0) << node.err;
      EXPECT_FALSE(exists(dir, "tavro.mov")) << "the node did not finish the rollover";
    }
    ProcessResult rerun = run_process(tavro_binary(), {"--new-month", "tavro.cfg"}, dir.path(), {kMonthStart});
    EXPECT_EQ(rerun.exit_code, 0) << rerun.err;
    if (moved || node_first) {
      EXPECT_EQ(rerun.err.find("tavro: the month was already rolled over on 2027-01-01 at 00:00:03;"), 0u)
          << rerun.err;
    } else {
      EXPECT_EQ(rerun.out.rfind("new month: ", 0), 0u) << rerun.out << rerun.err;
    }
    EXPECT_EQ(dir.read("tavro.lms"), kDecember);
    EXPECT_EQ(names_in(dir.read("tavro.scr")),
              node_first ? std::vector<std::string>{"NEW CALLER"} : std::vector<std::string>{});
    EXPECT_FALSE(exists(dir, "tavro.mov"));
    EXPECT_TRUE(exists(dir, "tavro.mon"));
  }
  EXPECT_GT(killed, 0);
  EXPECT_GT(half, 0) << "no kill fell between the journal and its record";
}

INSTANTIATE_TEST_SUITE_P(EveryPoint, KilledRollover, ::testing::Range(0, kShards));

// From cron, with nothing to work on: the reason on standard error as one
// line, nothing on standard output, exit code 1, no file made.
TEST(NewMonth, AFileThatCannotBeHadIsOneLineOnStandardError) {
  TempDir dir;
  ProcessResult r = run_process(tavro_binary(), {"--new-month", "missing.cfg"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "tavro: Cannot read the configuration file missing.cfg: no such file\n");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace tavro::test
