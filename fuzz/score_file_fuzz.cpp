// libFuzzer target for the score file as the game takes it after a game: the
// input is tavro.scr (whole records only, at most what the sort holds).  The
// records are unpacked, sorted and written into both bulletins; the target
// aborts when the sort leaves a worse worth above a better one, a text is
// left without its terminator or a bulletin runs past its buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "game/bulletins.h"
#include "game/scores.h"

using namespace game;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScoreRecord list[kMaxSortedScores];
  static BulletinText text;
  int n = static_cast<int>(size / kScoreRecordSize);
  if (n > kMaxSortedScores) n = kMaxSortedScores;
  for (int i = 0; i < n; i++) {
    unpack_score_record(data + static_cast<std::size_t>(i) * kScoreRecordSize, list[i]);
    if (!std::memchr(list[i].name, '\0', sizeof list[i].name) ||
        !std::memchr(list[i].date, '\0', sizeof list[i].date))
      std::abort();
  }
  exchange_sort_scores(list, n);
  for (int i = 1; i < n; i++) {
    if (list[i].worth > list[i - 1].worth) std::abort();
  }
  int shown = n < kMaxListedScores ? n : kMaxListedScores;
  const ScoreRecord* last_month = n > 0 ? &list[0] : nullptr;
  text.length = 0;
  build_plain_bulletin(list, shown, last_month, text);
  if (text.length > sizeof text.bytes) std::abort();
  text.length = 0;
  build_color_bulletin(list, shown, last_month, text);
  if (text.length > sizeof text.bytes) std::abort();
  return 0;
}
