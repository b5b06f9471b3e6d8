// A bare PC in a fresh folder for the tests of the game's data files: the
// folder is the game's working directory, the machine runs on a virtual
// clock, and the door layer is in its state before any session, with the
// local screen on so that what the game writes can be read from the cells.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "door/door_session.h"
#include "game/game_state.h"
#include "pc/backend/host.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "tests/support/host_drive.h"
#include "tests/support/scratch_folder.h"
#include "textmode/screen.h"

namespace game_files_test {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One stored score record: the texts NUL-padded to their fields, the worth
// little-endian.
inline std::string score_bytes(const std::string& name, const std::string& date, std::int32_t worth) {
  std::string b = name;
  b.resize(26, '\0');
  std::string d = date;
  d.resize(9, '\0');
  b += d;
  auto w = static_cast<std::uint32_t>(worth);
  for (int i = 0; i < 4; i++) b += static_cast<char>((w >> (8 * i)) & 0xFF);
  return b;
}

inline void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The sysop's view as a log of every frame the machine presented (it
// presents before every pause), so a message that is cleared after its
// pause can still be found.
class RecordingConsole : public pc::backend::Console {
 public:
  void present(const textmode::Screen& screen) override {
    for (int r = 0; r < textmode::Screen::kRows; r++) frames += screen.row_text(r) + "\n";
  }
  bool poll_key(pc::backend::KeyEvent&) override { return false; }
  // Whether the view is up, so that the program's standard output shows on
  // the screen rather than in the host's error stream.
  bool showing() const override { return view_up; }
  std::string frames;
  bool view_up = false;
};

class GameFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = tavro::test::make_scratch_folder("tavro-game-files");
    ASSERT_FALSE(dir_.empty());
    cwd_ = fs::current_path();
    fs::current_path(dir_);

    clock_.set_start(pc::backend::DateTime{2026, 12, 22, 14, 30, 0, 0, 2});
    host_ = std::make_unique<pc::backend::Host>(clock_, &console_);
    tavro::test::use_host_drive(*host_);
    machine_ = std::make_unique<pc::Machine>(*host_);
    door::door_reset_state();
    door::state.session.local_display = 1;
    door::state.session.local_session = 1;
    door::state.session.ansi = 1;
    door::state.session.graphics = 1;
    std::strcpy(door::state.session.user_name, "JOHN SMITH");
    std::strcpy(door::state.session.first_name, "JOHN");
    std::strcpy(door::state.session.start_date, "12/22/26");
    std::strcpy(door::state.session.bbs_name, "The Test BBS");

    game::state = game::GameState{};
    game::state.settings.max_moves = 20;
    game::state.settings.max_games_per_day = 3;
    game::state.settings.max_top_scores = 20;
    std::strcpy(game::state.settings.plain_bulletin_path, "BLT-PLN.TXT");
    std::strcpy(game::state.settings.color_bulletin_path, "BLT-ANS.TXT");
  }

  void TearDown() override {
    door::door_reset_state();
    machine_.reset();
    host_.reset();
    fs::current_path(cwd_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The local screen's row (1-based), trailing blanks cut.
  std::string row(int r) const {
    std::string s = machine_->video.screen().row_text(r - 1);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }

  // The whole local screen, rows joined by newlines, for a find().
  std::string screen_text() const {
    std::string s;
    for (int r = 1; r <= 25; r++) s += row(r) + "\n";
    return s;
  }

  // True when the text was on the screen at some frame, or is now.
  bool shown(const std::string& text) const {
    return console_.frames.find(text) != std::string::npos || screen_text().find(text) != std::string::npos;
  }

  // A key for the game, as if the sysop typed it.
  void type(const std::string& keys) {
    for (unsigned char c : keys) machine_->keyboard.push(c);
  }

  fs::path dir_;
  fs::path cwd_;
  pc::backend::VirtualClock clock_;
  RecordingConsole console_;
  std::unique_ptr<pc::backend::Host> host_;
  std::unique_ptr<pc::Machine> machine_;
};

}  // namespace game_files_test
