// libFuzzer target for the player file as admission reads it: the input is
// tavro.usr, read record by record (a torn last record is left out).  Every
// record is unpacked and the caller's day scanned; the target aborts when a
// text is left without its terminator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "game/player_file.h"

using namespace game;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int n = static_cast<int>(size / kPlayerRecordSize);
  for (int i = 0; i < n; i++) {
    PlayerRecord r;
    unpack_player_record(data + static_cast<std::size_t>(i) * kPlayerRecordSize, r);
    if (!std::memchr(r.name, '\0', sizeof r.name) || !std::memchr(r.date, '\0', sizeof r.date)) std::abort();
  }
  for (std::int16_t limit : {std::int16_t{1}, std::int16_t{3}, std::int16_t{10}}) {
    AdmissionScan scan;
    scan_player_records(scan, data, n, "JOHN Q DOE", "12/22/26", limit);
    if (scan.at_limit != 0 && scan.at_limit != 1) std::abort();
    if (scan.has_today != 0 && scan.has_today != 1) std::abort();
  }
  return 0;
}
