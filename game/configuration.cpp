// The configuration record as the game takes it.  The counts are held to
// tavroset's ranges as it holds an entry to them, so a hand-edited or corrupt
// file (moves -5 that never run out, games a day 0 or -1) plays as tavroset
// would have saved it.  Moves keep 0 to 19 as they stand: an unset field (0)
// ends each game at its first key, as it always has, and short games are
// how a sysop tries the end of a game out.
#include "game/configuration.h"

#include <cstring>
#include <string>

#include "game/money.h"

namespace game {

namespace {

constexpr std::int16_t kMovesHigh = 50;
constexpr std::int16_t kMovesBelowZero = 20;  // what tavroset makes of a low entry
constexpr std::int16_t kGamesLow = 1;
constexpr std::int16_t kGamesHigh = 10;
constexpr std::int16_t kScoresLow = 1;
constexpr std::int16_t kScoresHigh = 50;
constexpr std::int16_t kScoresBelowOne = 50;  // tavroset: an empty entry means 50

std::int16_t held_to(std::int16_t value, std::int16_t low, std::int16_t high, std::int16_t below) {
  if (value > high) return high;
  if (value < low) return below;
  return value;
}

std::int16_t config_count(const ConfigRecord& rec, config::Field f) {
  return static_cast<std::int16_t>(amount_value(config_text(rec, f).c_str()));
}

// The files the game keeps for itself; a bulletin written over one of them
// would destroy it (a plain bulletin named tavro.scr replaced the scores).
const char* const kOwnFiles[] = {"tavro.usr", "tavro.scr", "tavro.lms", "tavro.ins", "tavro.mov", "tavro.mon"};

// The last component of a DOS path (after any drive, backslash or slash).
const char* file_name_of(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  }
  return name;
}

// The same name but for the case of its ASCII letters, as DOS compares.
bool same_name(const char* a, const char* b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  for (; *a && *b; ++a, ++b) {
    if (lower(static_cast<unsigned char>(*a)) != lower(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

const char* own_file_named(const char* bulletin, const char* config_path, const char* drop_path) {
  const char* name = file_name_of(bulletin);
  if (!*name) return nullptr;
  for (const char* own : kOwnFiles) {
    if (same_name(name, own)) return own;
  }
  if (same_name(name, file_name_of(config_path))) return config_path;
  if (same_name(name, file_name_of(drop_path))) return drop_path;
  return nullptr;
}

}  // namespace

void copy_config_field(char* to, std::size_t size, const ConfigRecord& rec, config::Field f) {
  std::string text = config_text(rec, f);
  std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(to, text.data(), n);
  to[n] = '\0';
}

void take_game_settings(const ConfigRecord& rec, GameSettings& out) {
  copy_config_field(out.plain_bulletin_path, sizeof out.plain_bulletin_path, rec, config::kPlainBulletinPath);
  copy_config_field(out.color_bulletin_path, sizeof out.color_bulletin_path, rec, config::kColorBulletinPath);
  out.max_moves = held_to(config_count(rec, config::kMaxMoves), 0, kMovesHigh, kMovesBelowZero);
  out.max_top_scores = held_to(config_count(rec, config::kMaxTopScores), kScoresLow, kScoresHigh, kScoresBelowOne);
  out.max_games_per_day = held_to(config_word(rec, config::kMaxGamesPerDay), kGamesLow, kGamesHigh, kGamesLow);
}

bool bulletin_over_own_file(const GameSettings& s, const char* config_path, const char* drop_path,
                            const char** setting, const char** path, const char** own) {
  struct {
    const char* setting;
    const char* path;
  } const bulletins[] = {
      {"<4> non-colour bulletin", s.plain_bulletin_path},
      {"<5> colour bulletin", s.color_bulletin_path},
  };
  for (const auto& b : bulletins) {
    const char* named = own_file_named(b.path, config_path, drop_path);
    if (!named) continue;
    *setting = b.setting;
    *path = b.path;
    *own = named;
    return true;
  }
  return false;
}

}  // namespace game
