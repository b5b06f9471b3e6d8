// The month's rollover as the sysop's cron runs it: `tavro --new-month` as a
// process of its own while two nodes play whole games one after another in
// the same folder.  One node's game ends while the score file is held, and
// the rollover starts while that node waits for it, so the two race for the
// lock; either way every finished game is afterwards in exactly one of the
// two months' files, and the bulletins name last month's best.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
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

constexpr int kGames = 5;          // each node's, in one session
constexpr int kHeldGame = 3;       // node 1's game that ends while the score file is held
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
    struct stat held {}, named {};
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
    doors.push_back(std::make_unique<DoorProcess>(DoorProcess::Launch{
        .dir = dir.path(),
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
