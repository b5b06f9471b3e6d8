// The call log as a multi-node BBS writes it: eight tavro processes in one
// game folder, half given the log by --log and half by TAVRO_LOG, each
// ending its session another way at the same moment, while the log's lock
// is held, so that all eight wait for it and then write together.  Nothing
// is written while the lock is held elsewhere; afterwards the log holds one
// whole line per session, and each line's fields are its session's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "caller_line.h"
#include "process.h"
#include "tests/support/session.h"

namespace tavro::test {
namespace {

enum class How { kOneGame, kTwoGames, kHangUp, kSighup, kSigterm, kSysop, kRefused, kNoDropFile };

struct Node {
  How how;
  const char* games;
  bool scored;           // best= is the best of the caller's scores, else "-"
  const char* end_text;  // the end field's text, or its start
};

// The player file holds node 7's caller at the day's limit.
const Node kNodes[8] = {
    {How::kOneGame, "1", true, "normal"},
    {How::kTwoGames, "2", true, "normal"},
    {How::kHangUp, "0", false, "carrier lost"},
    {How::kSighup, "0", false, "carrier lost"},
    {How::kSigterm, "0", false, "break"},
    {How::kSysop, "0", false, "sysop"},
    {How::kRefused, "0", false, "refused: the day's games are played"},
    {How::kNoDropFile, "0", false, "start-up failure: Error opening system file - NODE8\\DOOR.SYS"},
};

std::string caller_name(int n) { return "CALLER " + std::to_string(n); }

std::string player_bytes(const std::string& name, const std::string& date, int games) {
  std::string rec = name;
  rec.resize(26, '\0');
  std::string d = date;
  d.resize(9, '\0');
  rec += d;
  rec += static_cast<char>(games);
  rec += '\0';
  return rec;
}

// The best worth among a caller's score records.
std::string best_score(const std::string& scores, const std::string& name) {
  bool any = false;
  std::int32_t best = 0;
  for (std::size_t at = 0; at + 39 <= scores.size(); at += 39) {
    if (std::string(scores.c_str() + at) != name) continue;
    std::uint32_t w = 0;
    for (int i = 0; i < 4; i++)
      w |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(scores[at + 35 + i])) << (8 * i);
    auto worth = static_cast<std::int32_t>(w);
    if (!any || worth > best) best = worth;
    any = true;
  }
  return any ? std::to_string(best) : "none";
}

// A log line taken apart field by field; false when it is not one whole
// line of the log's form.
struct LogLine {
  std::string started, node, caller, drop, line, minutes, games, best, end;
};

bool parse_line(const std::string& text, LogLine& out) {
  if (text.size() < 19) return false;
  out.started = text.substr(0, 19);
  std::size_t at = 19;
  auto field = [&](const char* key, bool quoted, std::string& value) {
    std::string head = std::string(" ") + key + "=" + (quoted ? "\"" : "");
    if (text.compare(at, head.size(), head) != 0) return false;
    at += head.size();
    std::size_t stop = text.find(quoted ? '"' : ' ', at);
    if (stop == std::string::npos) {
      if (quoted) return false;
      stop = text.size();
    }
    value = text.substr(at, stop - at);
    at = stop + (quoted ? 1 : 0);
    return true;
  };
  return field("node", false, out.node) && field("caller", true, out.caller) && field("drop", false, out.drop) &&
         field("line", true, out.line) && field("minutes", false, out.minutes) && field("games", false, out.games) &&
         field("best", false, out.best) && field("end", true, out.end) && at == text.size();
}

void play_one_more(CallerLine& caller) {
  caller.send("l2");
  ASSERT_TRUE(caller.wait_for("Caracas", 30)) << caller.screen.dump();
  ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();
  caller.send("x");
  ASSERT_TRUE(caller.wait_for("to view the Top Scores? (Y/n)>", 30)) << caller.screen.dump();
  caller.send("n");
  ASSERT_TRUE(caller.wait_for("play another game?")) << caller.screen.dump();
  caller.send("y");
  ASSERT_TRUE(caller.wait_for("your Command? >")) << caller.screen.dump();
}

TEST(CallLog, EightNodesAtOnceWriteOneWholeLineEach) {
  TempDir dir;
  write_remote_node(dir.path());
  dir.write("tavro.usr", player_bytes("NONE", "99/99/99", 2) + player_bytes(caller_name(7), "12/22/26", 3));
  auto launch_node = [&dir](int n) {
    const Node& node = kNodes[n - 1];
    std::string folder = "NODE" + std::to_string(n);
    std::filesystem::create_directory(dir.file(folder));
    if (node.how != How::kNoDropFile) {
      DoorSys door_sys;
      door_sys.com_port = 1;
      door_sys.node = std::to_string(n);
      door_sys.user_name = caller_name(n);
      std::ofstream(dir.file(folder + "/DOOR.SYS"), std::ios::binary) << door_sys_text(door_sys);
    }
    Config config;
    config.drop_file_path = folder + "\\DOOR.SYS";
    config.max_moves = "1";
    std::ofstream(dir.file(folder + ".cfg"), std::ios::binary) << config_bytes(config);
    DoorProcess::Launch launch;
    launch.dir = dir.path();
    launch.args = {folder + ".cfg"};
    // Pauses take no time, so that every session ends within the time the
    // log's lock is held below; the nodes still wait for it in real time.
    launch.env = {"TAVRO_CLOCK=2026-12-22T21:00:0" + std::to_string(n) + ",fast"};
    if (n % 2) {
      launch.args.insert(launch.args.begin(), {"--log", "calls.log"});
    } else {
      launch.env.push_back("TAVRO_LOG=calls.log");
    }
    // The start-up that fails has no line to wait on for a caller.
    if (node.how != How::kNoDropFile) launch.env.push_back("TAVRO_COM1=listen:0");
    launch.sysop_view = node.how == How::kSysop;
    return std::make_unique<DoorProcess>(launch);
  };
  std::vector<std::unique_ptr<DoorProcess>> doors;
  for (int n = 1; n <= 7; ++n) doors.push_back(launch_node(n));

  // The seven callers make ready; then, with the log's lock held here, all
  // end their sessions and node 8 starts, so that every node waits for the
  // lock and all eight write as soon as it is let go.
  dir.write("calls.log", "");
  std::latch all_ready(8);
  std::latch signals_due(1);
  std::vector<std::thread> callers;
  for (int n = 1; n <= 7; ++n) {
    DoorProcess& door = *doors[static_cast<std::size_t>(n - 1)];
    int port = door.wait_for_listen_port();
    ASSERT_GT(port, 0) << door.error_text();
    callers.emplace_back([&door, &all_ready, &signals_due, port, how = kNodes[n - 1].how] {
      CallerLine caller(CallerLine::connect_local(port), true, false);
      bool ok = caller.wait_for("to continue");
      EXPECT_TRUE(ok) << caller.screen.dump();
      if (ok && how != How::kRefused) {
        caller.send("\r");
        ok = caller.wait_for("your Command? >");
        EXPECT_TRUE(ok) << caller.screen.dump();
      }
      if (ok && how == How::kTwoGames) play_one_more(caller);
      if (ok && how == How::kSysop) {
        EXPECT_TRUE(door.wait_for_sysop("your Command? >")) << door.sysop.dump();
      }
      all_ready.arrive_and_wait();
      switch (how) {
        case How::kOneGame:
        case How::kTwoGames:
          play_short_game_from_prompt(caller);
          break;
        case How::kHangUp:
          caller.close_now();
          return;
        case How::kSighup:
          signals_due.wait();
          kill(door.pid(), SIGHUP);
          break;
        case How::kSigterm:
          signals_due.wait();
          kill(door.pid(), SIGTERM);
          break;
        case How::kSysop:
          door.send_sysop("\x1b[19~");  // F8
          EXPECT_TRUE(door.wait_for_sysop("Sysop return request")) << door.sysop.dump();
          break;
        case How::kRefused:
          caller.send("\r");
          break;
        case How::kNoDropFile:
          break;
      }
      EXPECT_TRUE(caller.wait_closed(60)) << caller.screen.dump();
    });
  }
  {
    int held = ::open(dir.file("calls.log").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    all_ready.arrive_and_wait();
    doors.push_back(launch_node(8));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // A node told to end by a signal gives up a lock wait half a second
    // later: those two end last, just before the lock is let go.
    signals_due.count_down();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(dir.read("calls.log"), "") << "written without the log's lock";
    ::close(held);
  }
  for (auto& t : callers) t.join();
  for (int n = 1; n <= 8; ++n) {
    DoorProcess& door = *doors[static_cast<std::size_t>(n - 1)];
    EXPECT_EQ(door.wait_exit(60), kNodes[n - 1].how == How::kNoDropFile ? 1 : 0) << n << ": " << door.error_text();
  }

  const std::string log = dir.read("calls.log");
  ASSERT_TRUE(log.ends_with("\n")) << log;
  std::map<int, LogLine> by_node;  // by the start time's second, which is the node's
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 8u) << log;
  for (const std::string& line : lines) {
    LogLine l;
    ASSERT_TRUE(parse_line(line, l)) << "not one whole line: " << line;
    ASSERT_EQ(l.started.substr(0, 18), "2026-12-22 21:00:0") << line;
    EXPECT_TRUE(by_node.emplace(l.started[18] - '0', l).second) << "two lines of one node:\n" << log;
  }
  const std::string scores = dir.read("tavro.scr");
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE("node " + std::to_string(n));
    const Node& node = kNodes[n - 1];
    ASSERT_EQ(by_node.count(n), 1u) << log;
    const LogLine& l = by_node.at(n);
    bool started = node.how != How::kNoDropFile;
    EXPECT_EQ(l.node, started ? std::to_string(n) : "-");
    EXPECT_EQ(l.caller, started ? caller_name(n) : "");
    EXPECT_EQ(l.drop, "DOOR.SYS");
    EXPECT_EQ(l.line, started ? "COM1 UART listen:0" : "");
    EXPECT_TRUE(l.minutes == "0" || l.minutes == "1") << l.minutes;
    EXPECT_EQ(l.games, node.games);
    EXPECT_EQ(l.best, node.scored ? best_score(scores, caller_name(n)) : "-");
    EXPECT_EQ(l.end.rfind(node.end_text, 0), 0u) << l.end;
  }
}

}  // namespace
}  // namespace tavro::test
