// A whole game session for the tests of the main screen and its commands:
// tavro_main runs in the session harness with a configuration, a DOOR.SYS
// and a player file that admits the caller; the test plays through the
// sysop's keyboard and reads the sysop's screen.
//
// The game seeds its generator from the PC clock's calendar time (its low
// 16 bits), so a chosen start time gives a known starting price row and known
// event digits; start_time_for finds one by running the game's generator.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/startup.h"
#include "pc/backend/clock.h"
#include "tests/support/session.h"

namespace game_test {

using namespace std::chrono_literals;
using tavro::test::Session;

// The draws of one start: the starting price row (the first draw), then the
// event digit of each flight.  A test names the digits it needs; an empty
// entry takes any digit.
struct WantedDraws {
  std::vector<int> price_row;             // allowed rows, empty: any
  std::vector<std::vector<int>> flights;  // allowed digits per flight
};

inline bool allowed(const std::vector<int>& set, int v) {
  if (set.empty()) return true;
  for (int x : set)
    if (x == v) return true;
  return false;
}

// A start time, YYYY-MM-DDTHH:MM:SS, at or after 2026-12-22 12:00:00 whose
// seed gives the wanted draws.
inline std::string start_time_for(const WantedDraws& want) {
  const long base_seconds = pc::backend::days_from_civil(2026, 12, 22) * 86400L + 12 * 3600L;
  for (long step = 0; step < 0x10000; step++) {
    const long t = base_seconds + step;
    game::game_random_seed(t);
    if (!allowed(want.price_row, game::game_random_digit())) continue;
    bool ok = true;
    for (const auto& digits : want.flights)
      if (!allowed(digits, game::game_random_digit())) {
        ok = false;
        break;
      }
    if (!ok) continue;
    pc::backend::DateTime found = pc::backend::civil_from_days(t / 86400);
    long in_day = t % 86400;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02ld:%02ld:%02ld", found.year, found.month, found.day,
                  in_day / 3600, in_day / 60 % 60, in_day % 60);
    return text;
  }
  ADD_FAILURE() << "no seed gives the wanted draws";
  return Session::kDefaultStart;
}

// The placeholder record a day's player file starts with: it admits anyone.
inline std::string placeholder_player_file() {
  std::string rec(37, '\0');
  rec.replace(0, 4, "NONE");
  rec.replace(26, 8, "99/99/99");
  rec[35] = 2;
  return rec;
}

struct GameSetup {
  tavro::test::Config config;
  tavro::test::DoorSys door_sys;
  std::string start = Session::kDefaultStart;
};

// Starts a game and brings it to the first command prompt.
inline void start_game(Session& s, const GameSetup& setup = {}) {
  s.write_config(setup.config);
  s.write_door_sys(setup.door_sys);
  s.write_file("tavro.usr", placeholder_player_file());
  s.start(game::tavro_main, {"tavro.cfg"});
  ASSERT_TRUE(s.wait_for_text("to continue"));
  s.type(" ");
  ASSERT_TRUE(s.wait_for_text("your Command? >"));
}

// Types keys and lets the game work through them, its pauses included,
// until it waits for the next key.
inline void play(Session& s, const std::string& keys, Session::Duration time = 30s) {
  s.type(keys);
  s.run_for(time);
}

// The sysop's screen from a 1-based row and column, `n` characters as code
// page 437 bytes.
inline std::string text_at(const Session& s, int row, int column, int n) {
  std::string out;
  for (int c = column; c < column + n; c++) out += static_cast<char>(s.cell(row - 1, c - 1).ch);
  return out;
}

inline std::uint8_t attr_at(const Session& s, int row, int column) { return s.cell(row - 1, column - 1).attr; }

// A message row of the message area, columns 41..78.
inline std::string message_row(const Session& s, int row) { return text_at(s, row, 41, 38); }

// A pause measured from the moment its text showed to the moment it went:
// the pause itself, and at most a timer tick or two of polling after it.
inline void expect_pause(Session::Duration measured, Session::Duration pause) {
  EXPECT_GE(measured, pause);
  EXPECT_LT(measured, pause + 120ms);
}

inline std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

}  // namespace game_test
