// The player file.
//
// tavro.usr holds 37-byte records: name (26 bytes), date MM/DD/YY (9 bytes),
// games (signed 16-bit, little-endian).  The day's first admission cuts the
// file back to the placeholder record; every orderly end of a session
// appends the caller's count, so his last record of the day is his count.
// Admission reads and resets the file under its lock and appends take the
// same lock (see shared_file.h); messages and pauses come after the lock is
// let go, so a slow screen never holds up another node.
#include "game/player_file.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "door/door_session.h"
#include "door/sysop_log.h"
#include "door/terminal_output.h"
#include "game/game_state.h"
#include "game/pauses.h"
#include "game/shared_file.h"
#include "pc/pc.h"

namespace game {

using namespace door;

const char player_file_name[] = "tavro.usr";

namespace {

constexpr unsigned kNameField = 26;
constexpr unsigned kDateField = 9;
constexpr unsigned kGamesOffset = kNameField + kDateField;

void pack_placeholder(std::uint8_t out[kPlayerRecordSize]) {
  PlayerRecord none;
  placeholder_player_record(none);
  pack_player_record(none, out);
}

}  // namespace

// The record goes in under the lock, and only into a file still empty:
// another node may have created it and appended first.
int create_player_file() {
  int handle = -1;
  int err = shared_file_open_append(player_file_name, kPlayerRecordSize, &handle);
  if (err != 0) return err;
  long at = 0;
  err = pc::dos_seek(handle, 0, pc::seek_from::kCurrent, &at);
  if (err == 0 && at == 0) {
    std::uint8_t bytes[kPlayerRecordSize];
    pack_placeholder(bytes);
    err = shared_file_write(handle, bytes, kPlayerRecordSize);
  }
  pc::dos_close(handle);
  return err;
}

int reset_player_file() {
  std::uint8_t bytes[kPlayerRecordSize];
  pack_placeholder(bytes);
  return shared_file_replace(player_file_name, bytes, kPlayerRecordSize);
}

void pack_player_record(const PlayerRecord& r, std::uint8_t out[kPlayerRecordSize]) {
  pack_text(r.name, kNameField, out);
  pack_text(r.date, kDateField, out + kNameField);
  auto g = static_cast<std::uint16_t>(r.games);
  out[kGamesOffset] = static_cast<std::uint8_t>(g & 0xFF);
  out[kGamesOffset + 1] = static_cast<std::uint8_t>(g >> 8);
}

void unpack_player_record(const std::uint8_t in[kPlayerRecordSize], PlayerRecord& r) {
  unpack_text(in, kNameField, r.name);
  unpack_text(in + kNameField, kDateField, r.date);
  r.games = static_cast<std::int16_t>(in[kGamesOffset] | (in[kGamesOffset + 1] << 8));
}

void placeholder_player_record(PlayerRecord& r) {
  std::strcpy(r.name, "NONE");
  std::strcpy(r.date, "99/99/99");
  r.games = 2;
}

void scan_player_records(AdmissionScan& scan, const std::uint8_t* records, int n, const char* name, const char* date,
                         std::int16_t max_games) {
  for (int i = 0; i < n && !scan.at_limit; i++) {
    PlayerRecord r;
    unpack_player_record(records + static_cast<std::size_t>(i) * kPlayerRecordSize, r);
    if (std::strcmp(r.date, date) != 0) continue;
    scan.has_today = 1;
    if (std::strcmp(r.name, name) != 0) continue;
    // A count past the limit (the sysop lowered it) is at it too, and a
    // negative one is no count a session writes: both are refused.
    if (r.games >= max_games || r.games < 0) {
      scan.at_limit = 1;
    } else {
      scan.games = r.games;
    }
  }
}

void append_owed_player_record() {
  if (state.player_record_owed) append_player_record();
}

const char* report_admission_failure(AdmissionStep step, int err, bool made) {
  // Kept for the call log's line, which says the same.
  static char line[240];
  std::string reason = shared_file_reason(err);
  if (step == AdmissionStep::kReset) {
    std::snprintf(line, sizeof line, "%s could not be started afresh for the day: %s; the caller was sent back",
                  player_file_name, reason.c_str());
  } else if (err == pc::dos_error::kFileNotFound) {
    std::snprintf(line, sizeof line, "%s was missing%s; the caller was sent back", player_file_name,
                  made ? " and has been made anew" : ", and could not be made");
  } else if (err == pc::dos_error::kSharingViolation) {
    std::snprintf(line, sizeof line,
                  "%s was held locked by another node past the wait (five seconds); the caller was sent back",
                  player_file_name);
  } else {
    std::snprintf(line, sizeof line, "%s could not be opened: %s; the caller was sent back", player_file_name,
                  reason.c_str());
  }
  door_tell_sysop(line);
  return line;
}

void append_player_record() {
  state.player_record_owed = 0;
  state.player.games = state.games_today;
  std::uint8_t bytes[kPlayerRecordSize];
  pack_player_record(state.player, bytes);
  int err = shared_file_append(player_file_name, bytes, kPlayerRecordSize);
  if (err != 0) {
    char lost[96];
    std::snprintf(lost, sizeof lost, "the player record of %s on %s, %d games", state.player.name, state.player.date,
                  state.player.games);
    shared_file_report_lost(player_file_name, err, lost);
    door_cls();
    door_color(colour_light_red);
    door_puts("\n\r\n\r\n\r\n\r           Can't open file TAVRO.USR");
    door_puts("\n\r                        Notify Sysop of failure");
    pc::delay(kPauseMessageMs);
  }
}

}  // namespace game
