// libFuzzer target for the configuration record as the game takes it: any
// 178 bytes (shorter inputs are zero-filled, as a short file reads).  Beside
// what the sanitizers catch, it aborts when a count is outside tavroset's
// ranges or a path is left without its terminator.  Seeds:
// fuzz/corpus/configuration (counts out of range and of garbage, bulletins
// named after the game's files, control bytes in every text); run as
// configuration_fuzz fuzz/corpus/configuration.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/configuration.h"

using namespace game;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ConfigRecord rec;
  std::memcpy(rec.bytes, data, size < config::kRecordSize ? size : config::kRecordSize);
  GameSettings s;
  take_game_settings(rec, s);
  bool sound = s.max_moves >= 0 && s.max_moves <= 50 && s.max_games_per_day >= 1 && s.max_games_per_day <= 10 &&
               s.max_top_scores >= 1 && s.max_top_scores <= 50 &&
               std::memchr(s.plain_bulletin_path, '\0', sizeof s.plain_bulletin_path) &&
               std::memchr(s.color_bulletin_path, '\0', sizeof s.color_bulletin_path);
  if (!sound) std::abort();
  char drop[config::kDropFilePath.width + 1];
  copy_config_field(drop, sizeof drop, rec, config::kDropFilePath);
  const char* setting = nullptr;
  const char* path = nullptr;
  const char* own = nullptr;
  if (bulletin_over_own_file(s, "tavro.cfg", drop, &setting, &path, &own) && (!setting || !path || !own))
    std::abort();
  return 0;
}
