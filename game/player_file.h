// The player file tavro.usr, which limits the games a caller may play per
// day: the 37-byte PlayerRecord, the scan admission makes of it, the file
// with only the placeholder, and the session's one append.
#pragma once

#include <cstdint>

#include "game/game_state.h"

namespace game {

constexpr unsigned kPlayerRecordSize = 37;

extern const char player_file_name[];  // "tavro.usr"

void pack_player_record(const PlayerRecord& r, std::uint8_t out[kPlayerRecordSize]);
void unpack_player_record(const std::uint8_t in[kPlayerRecordSize], PlayerRecord& r);

// The first record of every day's file; its date matches no session.
void placeholder_player_record(PlayerRecord& r);

// What the player file says of a caller on a day, gathered record by record
// in file order.
struct AdmissionScan {
  int has_today = 0;       // some record carries the day's date
  int at_limit = 0;        // a record of the caller for the day shows the limit or more (or below 0)
  std::int16_t games = 0;  // the caller's last count of the day (before any limit match)
};
// Adds n packed records to the scan.  Once a record at the limit is seen the
// scan stops: the caller is refused there.
void scan_player_records(AdmissionScan& scan, const std::uint8_t* records, int n, const char* name, const char* date,
                         std::int16_t max_games);

// The file with only the placeholder, for a caller who found none.  0 or a
// DOS error code.
int create_player_file();
// The day's first admission: the file cut back to the placeholder, while
// the caller holds its lock (shared_file_replace).  0 or a DOS error.
int reset_player_file();
// Tells the sysop, in the host's log (its standard error), why admission
// sent the caller back: the player file was missing (`made` says whether it
// was made anew), could not be had (another node held it past the wait, no
// access), or could not be reset for the day.  Returns the words said,
// for the call log's line.
enum class AdmissionStep { kOpen, kReset };
const char* report_admission_failure(AdmissionStep step, int err, bool made);
// Appends the caller's record with games_today; reports its own failure.
void append_player_record();

// Appends the record when one is owed (a session that ends after a finished
// game without reaching its own append: a hang-up, a limit, the sysop).
void append_owed_player_record();

}  // namespace game
