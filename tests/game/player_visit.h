// A caller's visits for the tests of whole sessions around the player file:
// the stored player record, the file read back record by record, and a
// visit's start (configuration, DOOR.SYS, the day's player file) past the
// title screen.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/player_file.h"
#include "game/startup.h"
#include "tests/support/session.h"

namespace player_visit {

using tavro::test::Session;

inline constexpr const char* kToday = "12/22/26";  // the harness's default start
inline constexpr const char* kCaller = "JOHN Q DOE";
inline constexpr const char* kLimitText = "You have played the maximum  number of games";

inline std::string player_bytes(const std::string& name, const std::string& date, std::int16_t games) {
  std::string b = name;
  b.resize(26, '\0');
  std::string d = date;
  d.resize(9, '\0');
  b += d;
  b += static_cast<char>(games & 0xFF);
  b += static_cast<char>((games >> 8) & 0xFF);
  return b;
}

inline const std::string kPlaceholder = player_bytes("NONE", "99/99/99", 2);

struct Records {
  std::vector<game::PlayerRecord> list;
};

inline Records read_players(const std::string& file) {
  Records out;
  for (std::size_t at = 0; at + game::kPlayerRecordSize <= file.size(); at += game::kPlayerRecordSize) {
    game::PlayerRecord r;
    game::unpack_player_record(reinterpret_cast<const std::uint8_t*>(file.data() + at), r);
    out.list.push_back(r);
  }
  return out;
}

struct Visit {
  std::string player_file = kPlaceholder;
  bool write_player_file = true;
  int max_games = 3;
  std::string max_moves = "20";
  std::string user_name = kCaller;  // the caller the DOOR.SYS names
};

// Starts the game and answers the title screen.
inline void start(Session& s, const Visit& visit) {
  tavro::test::Config c;
  c.max_games_per_day = visit.max_games;
  c.max_moves = visit.max_moves;
  s.write_config(c);
  tavro::test::DoorSys door_sys;
  door_sys.user_name = visit.user_name;
  s.write_door_sys(door_sys);
  if (visit.write_player_file) s.write_file("tavro.usr", visit.player_file);
  s.start(game::tavro_main, {"tavro.cfg"});
  ASSERT_TRUE(s.wait_for_text("to continue"));
  s.type(" ");
}

}  // namespace player_visit
