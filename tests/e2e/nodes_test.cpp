// Several nodes of one BBS at once: eight tavro processes, each with its own
// drop file and listening port, in one game folder, each with a telnet
// caller playing a whole game at the same time.  Every finished game's score
// record and player record is there afterwards.
// Linux only (the programs as processes); on Windows the nodes' locks and
// replacement are tests/host/win32/win32_drive_test.cpp's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "caller_line.h"
#include "process.h"
#include "tests/support/session.h"

namespace tavro::test {
namespace {

TEST(Nodes, EightCallersPlayingAtOnceLoseNoRecord) {
  constexpr int kNodes = 8;
  TempDir dir;
  write_remote_node(dir.path());
  std::vector<std::string> users;
  std::vector<std::unique_ptr<DoorProcess>> doors;
  for (int n = 1; n <= kNodes; ++n) {
    std::string node = "NODE" + std::to_string(n);
    std::filesystem::create_directory(dir.file(node));
    users.push_back("CALLER NUMBER " + std::to_string(n));
    DoorSys door_sys;
    door_sys.com_port = 1;
    door_sys.node = std::to_string(n);
    door_sys.user_name = users.back();
    std::ofstream(dir.file(node + "/DOOR.SYS"), std::ios::binary) << door_sys_text(door_sys);
    Config config;
    config.drop_file_path = node + "\\DOOR.SYS";
    config.max_moves = "1";
    std::ofstream(dir.file(node + ".cfg"), std::ios::binary) << config_bytes(config);
    doors.push_back(std::make_unique<DoorProcess>(
        DoorProcess::Launch{.dir = dir.path(),
                            .args = {node + ".cfg"},
                            // A real clock: a fast one would make the nodes' waits for each
                            // other's file locks take no time.
                            .env = {"TAVRO_CLOCK=2026-12-22T21:00:0" + std::to_string(n), "TAVRO_COM1=listen:0"}}));
  }
  std::vector<std::thread> callers;
  for (int i = 0; i < kNodes; ++i) {
    int port = doors[static_cast<std::size_t>(i)]->wait_for_listen_port();
    ASSERT_GT(port, 0) << doors[static_cast<std::size_t>(i)]->error_text();
    callers.emplace_back([port] {
      CallerLine caller(CallerLine::connect_local(port), true, false);
      play_short_game(caller);
      caller.wait_closed();
    });
  }
  for (auto& t : callers) t.join();
  for (auto& d : doors) EXPECT_EQ(d->wait_exit(), 0) << d->error_text();

  std::string scores = dir.read("tavro.scr");
  std::string players = dir.read("tavro.usr");
  EXPECT_EQ(scores.size(), 39u * kNodes);
  // The bulletins show the list as the last game left it: a node that found
  // them already up to date, without waiting for the score file, never
  // left them behind a later game.
  std::string plain = dir.read("BLT-PLN.TXT");
  std::string color = dir.read("BLT-ANS.TXT");
  for (const std::string& user : users) {
    EXPECT_NE(scores.find(user), std::string::npos) << user << "'s score";
    EXPECT_NE(players.find(user), std::string::npos) << user << "'s player record";
    EXPECT_NE(plain.find(user), std::string::npos) << user << " in the plain bulletin";
    EXPECT_NE(color.find(user), std::string::npos) << user << " in the colour bulletin";
  }
}

}  // namespace
}  // namespace tavro::test
