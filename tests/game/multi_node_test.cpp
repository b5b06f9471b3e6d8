// Several nodes of one BBS sharing the game's folder: two processes end
// games at the same moment, over and over, and no score or player record is
// lost; a rewrite that cannot be put in place leaves the old file whole.
// POSIX only (the nodes are forked processes); on Windows the locks and
// the replacement the nodes rely on are tests/host/win32/win32_drive_test.cpp's.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "door/door_session.h"
#include "door/terminal_output.h"
#include "game/bulletins.h"
#include "game/game_state.h"
#include "game/player_file.h"
#include "game/scores.h"
#include "game_files_fixture.h"
#include "host/posix/linux_host.h"
#include "host/real_clock.h"
#include "pc/backend/host.h"
#include "pc/machine.h"

using namespace door;
using namespace game;

namespace {

using game_files_test::GameFilesTest;
using game_files_test::read_file;
using game_files_test::write_file;
namespace fs = std::filesystem;

constexpr int kGamesPerNode = 24;  // two nodes: 48, all kept by a list of 50
constexpr int kRounds = 20;

// One node: its own PC on the real clock (lock waits are real waits), ending
// games one after another in the shared folder.  Runs in a child process.
[[noreturn]] void run_node(int node, int* start_pipe) {
  char go = 0;
  ::close(start_pipe[1]);
  if (::read(start_pipe[0], &go, 1) != 1) ::_exit(3);
  {
    host::RealClock clock;
    host::LinuxHost host(clock, nullptr);
    tavro::test::use_host_drive(host);
    pc::Machine machine(host);
    door_reset_state();
    game::state.settings.max_top_scores = 50;
    game::state.settings.max_games_per_day = 10;
    std::strcpy(game::state.settings.plain_bulletin_path, "BLT-PLN.TXT");
    std::strcpy(game::state.settings.color_bulletin_path, "BLT-ANS.TXT");
    std::strcpy(door::state.session.start_date, "12/22/26");
    for (int i = 0; i < kGamesPerNode; i++) {
      std::snprintf(door::state.session.user_name, sizeof door::state.session.user_name, "NODE %d GAME %d", node, i);
      game::state.game.net_worth = 1000 * node + i;
      record_score();
      write_bulletins();
      std::snprintf(game::state.player.name, sizeof game::state.player.name, "%s", door::state.session.user_name);
      game::state.games_today = static_cast<std::int16_t>(i);
      append_player_record();
    }
  }
  ::_exit(0);
}

class MultiNodeTest : public GameFilesTest {};

TEST_F(MultiNodeTest, TwoNodesEndingGamesTogetherLoseNoRecord) {
  machine_.reset();  // each node builds its own PC, one per process
  for (int round = 0; round < kRounds; round++) {
    fs::remove("tavro.scr");
    fs::remove("tavro.usr");
    // Both children wait on one pipe, so they start as nearly together as
    // the scheduler allows.
    int start_pipe[2];
    ASSERT_EQ(::pipe(start_pipe), 0);
    pid_t pids[2];
    for (int node = 0; node < 2; node++) {
      pids[node] = ::fork();
      ASSERT_GE(pids[node], 0);
      if (pids[node] == 0) run_node(node + 1, start_pipe);
    }
    ::close(start_pipe[0]);
    ASSERT_EQ(::write(start_pipe[1], "gg", 2), 2);
    ::close(start_pipe[1]);
    for (pid_t pid : pids) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }

    // Every game is in the list, once, best first.
    std::string scores = read_file("tavro.scr");
    ASSERT_EQ(scores.size(), 2u * kGamesPerNode * kScoreRecordSize) << "round " << round;
    std::set<std::string> names;
    std::int32_t previous = INT32_MAX;
    for (std::size_t at = 0; at < scores.size(); at += kScoreRecordSize) {
      ScoreRecord r;
      unpack_score_record(reinterpret_cast<const std::uint8_t*>(scores.data() + at), r);
      names.insert(r.name);
      EXPECT_LE(r.worth, previous);
      previous = r.worth;
    }
    EXPECT_EQ(names.size(), 2u * kGamesPerNode);

    // Every session's append is there.
    EXPECT_EQ(read_file("tavro.usr").size(), 2u * kGamesPerNode * kPlayerRecordSize) << "round " << round;

    // The bulletin written last was built from the final list: an older
    // list never lands over a newer one.
    std::string bulletin = read_file("BLT-PLN.TXT");
    for (const std::string& name : names) EXPECT_NE(bulletin.find(name + " "), std::string::npos) << name;

    for (const auto& e : fs::directory_iterator("."))
      EXPECT_NE(e.path().filename().string().back(), '$') << "temporary left: " << e.path();
  }
}

TEST_F(MultiNodeTest, ARewriteThatCannotBePutInPlaceLeavesTheFileWhole) {
  std::string unsorted;
  for (std::int32_t worth : {100, 300, 200}) {
    ScoreRecord r;
    std::snprintf(r.name, sizeof r.name, "W%d", worth);
    std::strcpy(r.date, "12/21/26");
    r.worth = worth;
    std::uint8_t b[kScoreRecordSize];
    pack_score_record(r, b);
    unsorted.append(reinterpret_cast<char*>(b), kScoreRecordSize);
  }
  write_file("tavro.scr", unsorted);
  // The temporary's name is taken by a folder, so the new list has nowhere
  // to go.
  fs::create_directory("tavro.scr$");
  // The sysop is told on the local screen alone, on a line of its own
  // whatever column the cursor was at.
  console_.view_up = true;
  door_gotoxy(16, 60);
  sort_scores();
  EXPECT_EQ(read_file("tavro.scr"), unsorted);
  EXPECT_EQ(row(17), "Can't open file tavro.scr");

  fs::remove("tavro.scr$");
  sort_scores();
  EXPECT_EQ(read_file("tavro.scr").substr(0, 4), "W300");
}

}  // namespace
