// libFuzzer target for the configuration record as tavro takes it at start:
// the input is the file (a short one leaves the rest zero, a long one is read
// no further).  Every text field is taken up to its NUL or its end and every
// count converted; the target aborts when a text runs past its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "game/config_record.h"
#include "game/money.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ConfigRecord rec;
  std::memcpy(rec.bytes, data, size < config::kRecordSize ? size : config::kRecordSize);
  for (config::Field f : {config::kDropFilePath, config::kBbsName, config::kPlainBulletinPath,
                          config::kColorBulletinPath, config::kMaxTopScores, config::kMaxMoves}) {
    if (config_text(rec, f).size() > f.width) std::abort();
  }
  volatile std::int32_t moves = amount_value(config_text(rec, config::kMaxMoves).c_str());
  volatile std::int32_t scores = amount_value(config_text(rec, config::kMaxTopScores).c_str());
  volatile std::int16_t games = config_word(rec, config::kMaxGamesPerDay);
  (void)moves;
  (void)scores;
  (void)games;
  return 0;
}
