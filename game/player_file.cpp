// The title screen, daily admission and the ends of a game.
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

#include "door/door_session.h"
#include "door/terminal_input.h"
#include "door/terminal_output.h"
#include "game/game_state.h"
#include "game/shared_file.h"
#include "game/title_text.h"
#include "pc/pc.h"

const char player_file_name[] = "tavro.usr";

PlayerRecord player;
std::int16_t games_today = 0;

namespace {

constexpr unsigned kNameField = 26;
constexpr unsigned kDateField = 9;
constexpr unsigned kGamesOffset = kNameField + kDateField;
constexpr int kScanChunk = 64;  // records read at a time

constexpr char kUpperHalf = '\xDF';  // ▀
constexpr char kLowerHalf = '\xDC';  // ▄
constexpr char kRightHalf = '\xDE';  // ▐
constexpr char kLeftHalf = '\xDD';   // ▌
constexpr char kBell = '\a';

const char kLimitClosing[] = " LESTOVANE DURMAZELLE!!  ";

// Writes the character to the caller, or to the local screen when there is
// no caller on a line.
void sound_bell() {
  const char bell[2] = {kBell, '\0'};
  if (door_session.local_session) {
    door_local_puts(bell);
  } else {
    door_remote_puts(bell);
  }
}

void put_run(char c, int count) {
  char run[43];
  std::memset(run, c, static_cast<std::size_t>(count));
  run[count] = '\0';
  door_ansi(run);
}

void show_title() {
  static const int kTitleColours[19] = {15, 5, 10, 11, 12, 13, 14, 15, 5,  // LESTOVANE
                                        10, 11, 12, 13, 14, 15, 9, 5, 10, 11};  // DURMAZELLE

  door_cls();
  door_color(12);
  door_gotoxy(2, 25);
  door_ansi("\x1b[46m\x1b[1;33;41m V O R N E   S O F T W A R E \x1b[0m");
  door_color(3);
  door_gotoxy(4, 35);
  door_puts("Presents");

  door_color(1);
  door_gotoxy(6, 18);
  put_run(kUpperHalf, 42);
  door_gotoxy(8, 18);
  put_run(kLowerHalf, 42);
  const char right[2] = {kRightHalf, '\0'};
  const char left[2] = {kLeftHalf, '\0'};
  for (int row = 6; row <= 8; row++) {
    door_gotoxy(row, 18);
    door_puts(right);
  }
  for (int row = 6; row <= 8; row++) {
    door_gotoxy(row, 60);
    door_puts(left);
  }

  door_gotoxy(7, 20);
  put_spaced_title(kTitleColours);
  door_puts("\n\n\n\r");

  door_color(12);
  door_puts("                                VERSION ");
  door_color(15);
  door_puts_list(" ", game_version, "\n\r", nullptr);
  door_color(9);
  door_puts_list("                                < ", game_release_date, " >\n\n\r", nullptr);

  door_color(11);
  door_gotoxy(22, 27);
  door_puts("Press <");
  door_color(12);
  put_blinking("any key");
  door_color(11);
  door_puts("> to continue  ");
  door_getkey();
}

void show_daily_limit(int colour, const char* closing_text) {
  door_cls();
  door_color(colour);
  door_printf("\n\n\n\n\n\n\n\n\r             You have played the maximum  number of games (%d)\n\r",
              game_settings.max_games_per_day);
  door_color(9);
  door_puts("             allowed for the day. Please play again tomorrow!\n\r");
  door_color(10);
  door_puts("             Thank You for playing ");
  door_color(12);
  door_puts(closing_text);
}

// The file with only the placeholder, for a caller who found none.  The
// record goes in under the lock, and only into a file still empty: another
// node may have created it and appended first.
int create_player_file() {
  int handle = -1;
  int err = shared_file_open_append(player_file_name, kPlayerRecordSize, &handle);
  if (err != 0) return err;
  long at = 0;
  err = pc::dos_seek(handle, 0, pc::seek_from::kCurrent, &at);
  if (err == 0 && at == 0) {
    PlayerRecord none;
    placeholder_player_record(none);
    std::uint8_t bytes[kPlayerRecordSize];
    pack_player_record(none, bytes);
    err = shared_file_write(handle, bytes, kPlayerRecordSize);
  }
  pc::dos_close(handle);
  return err;
}

// Nonzero when the key is neither "n" nor "N".
int answer_is_not_no(DoorKey key) { return key != 'n' && key != 'N'; }

}  // namespace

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

void scan_player_records(AdmissionScan& scan, const std::uint8_t* records, int n, const char* name,
                         const char* date, std::int16_t max_games) {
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

void admit_caller() {
  show_title();

  int handle = -1;
  int err = shared_file_lock(player_file_name, &handle);
  if (err != 0) {
    door_cls();
    door_putc(kBell);
    door_putc(kBell);
    door_puts("ERROR opening TAVRO.USR\n\r ");
    door_puts("Notify SysOp of Error...");
    pc::delay(5000);
    // Only a file that is really missing is created; one that is there but
    // could not be had (locked too long, no access) is left alone, and the
    // caller is told it could not be made, as for a failed create.
    if (err != kDosFileNotFound || create_player_file() != 0) {
      door_puts("\n\n\rCan't open file TAVRO.USR ");
      pc::delay(6000);
    }
    pc::dos_terminate(0);
  }

  AdmissionScan scan;
  std::uint8_t chunk[kScanChunk * kPlayerRecordSize];
  for (;;) {
    int n = shared_file_read_records(handle, chunk, kPlayerRecordSize, kScanChunk);
    scan_player_records(scan, chunk, n, door_session.user_name, door_session.start_date,
                        game_settings.max_games_per_day);
    if (n < kScanChunk || scan.at_limit) break;
  }

  if (scan.at_limit) {
    pc::dos_close(handle);
    show_daily_limit(14, kLimitClosing);
    pc::delay(4000);
    pc::dos_terminate(0);
  }
  games_today = scan.games;

  if (!scan.has_today) {
    PlayerRecord none;
    placeholder_player_record(none);
    std::uint8_t bytes[kPlayerRecordSize];
    pack_player_record(none, bytes);
    err = shared_file_replace(player_file_name, bytes, kPlayerRecordSize);
  }
  pc::dos_close(handle);
  if (err != 0) {
    door_puts("\n\rCan't open file TAVRO.USR ");
    pc::delay(6000);
    pc::dos_terminate(0);
  }

  std::snprintf(player.name, sizeof player.name, "%s", door_session.user_name);
  std::snprintf(player.date, sizeof player.date, "%s", door_session.start_date);
}

void append_player_record() {
  player.games = games_today;
  std::uint8_t bytes[kPlayerRecordSize];
  pack_player_record(player, bytes);
  int err = shared_file_append(player_file_name, bytes, kPlayerRecordSize);
  if (err != 0) {
    char lost[96];
    std::snprintf(lost, sizeof lost, "the player record of %s on %s, %d games", player.name, player.date,
                  player.games);
    shared_file_report_lost(player_file_name, err, lost);
    door_cls();
    door_color(12);
    door_puts("\n\r\n\r\n\r\n\r           Can't open file TAVRO.USR");
    door_puts("\n\r                        Notify Sysop of failure");
    pc::delay(3000);
  }
}

void offer_another_game(int limit_color, const char* closing_text) {
  if (games_today >= game_settings.max_games_per_day) {
    show_daily_limit(limit_color, closing_text);
    pc::delay(4000);
    return;
  }
  door_cls();
  door_color(15);
  door_gotoxy(12, 18);
  door_puts("Would you like to play another game? (");
  door_color(12);
  door_puts("Y/n");
  door_color(15);
  door_puts(") > ");
  DoorKey answer = door_getkey();
  if (door_session.session_ending) {
    // The caller went (carrier, a limit, the sysop) at this question: the
    // game just scored still counts toward the day, rather than vanishing
    // into a new game that closes at once.
    append_player_record();
    close_ending_session();
  }
  if (answer_is_not_no(answer)) start_new_game();
}

void move_limit_reached() {
  games_today++;
  record_score();
  sort_scores();
  write_bulletins();
  door_color(12);
  message_puts(14, "You have made the maximum allowable");
  message_puts(15, "moves for this game. Would you like ");
  message_puts(16, "to view the Top Scores? (Y/n)>  ");
  if (answer_is_not_no(door_getkey())) show_top_scores();
  offer_another_game(14, kLimitClosing);
  append_player_record();
  closing_screen();
}

void caught_while_wanted() {
  game_state.net_worth = 0;
  game_state.moves_left = 0;
  record_score();
  sort_scores();
  write_bulletins();
  sound_bell();
  door_color(12);
  message_puts(14, "Did you forget that you are wanted");
  message_goto(15);
  door_puts_list("in ", game_state.location, " for skipping bail? ", nullptr);
  message_puts(16, "View the Top Scores? (Y/n)>  ");
  if (answer_is_not_no(door_getkey())) show_top_scores();
  games_today++;
  offer_another_game(12, " LESTOVANE DURMAZELLE !!  ");
  append_player_record();
  closing_screen();
}
