// The title screen and the caller's admission.  Admission reads and resets
// the player file under its lock (see player_file.cpp); the messages and
// pauses come after the lock is let go, so a slow screen never holds up
// another node.
#include "game/title.h"

#include <cstdio>
#include <cstring>

#include "door/door_session.h"
#include "door/terminal_input.h"
#include "door/terminal_output.h"
#include "game/call_log.h"
#include "game/game_state.h"
#include "game/pauses.h"
#include "game/player_file.h"
#include "game/shared_file.h"
#include "game/title_text.h"
#include "pc/pc.h"

namespace game {

using namespace door;

const char daily_limit_closing[] = " LESTOVANE DURMAZELLE!!  ";

namespace {

constexpr int kScanChunk = 64;  // records read at a time

constexpr char kUpperHalf = '\xDF';  // ▀
constexpr char kLowerHalf = '\xDC';  // ▄
constexpr char kRightHalf = '\xDE';  // ▐
constexpr char kLeftHalf = '\xDD';   // ▌

// The title screen: the maker's banner, "Presents", the game's name in a box
// of half blocks, the version and date under it, the key prompt at the foot.
constexpr int kBannerRow = 2;
constexpr int kBannerColumn = 25;
constexpr int kPresentsRow = 4;
constexpr int kPresentsColumn = 35;
constexpr int kBoxTop = 6;
constexpr int kBoxBottom = 8;
constexpr int kBoxLeft = 18;
constexpr int kBoxRight = 60;
constexpr int kBoxWidth = kBoxRight - kBoxLeft;  // the top and bottom runs, from kBoxLeft
constexpr int kNameRow = kBoxTop + 1;
constexpr int kNameColumn = kBoxLeft + 2;
constexpr int kPromptRow = 22;
constexpr int kPromptColumn = 27;

void put_run(char c, int count) {
  char run[kBoxWidth + 1];
  std::memset(run, c, static_cast<std::size_t>(count));
  run[count] = '\0';
  door_ansi(run);
}

void show_title() {
  static const int kTitleColours[19] = {
      // LESTOVANE
      colour_white,
      colour_magenta,
      colour_light_green,
      colour_light_cyan,
      colour_light_red,
      colour_light_magenta,
      colour_yellow,
      colour_white,
      colour_magenta,
      // DURMAZELLE
      colour_light_green,
      colour_light_cyan,
      colour_light_red,
      colour_light_magenta,
      colour_yellow,
      colour_white,
      colour_light_blue,
      colour_magenta,
      colour_light_green,
      colour_light_cyan,
  };

  door_cls();
  door_color(colour_light_red);
  door_gotoxy(kBannerRow, kBannerColumn);
  door_ansi("\x1b[46m\x1b[1;33;41m V O R N E   S O F T W A R E \x1b[0m");
  door_color(colour_cyan);
  door_gotoxy(kPresentsRow, kPresentsColumn);
  door_puts("Presents");

  door_color(colour_blue);
  door_gotoxy(kBoxTop, kBoxLeft);
  put_run(kUpperHalf, kBoxWidth);
  door_gotoxy(kBoxBottom, kBoxLeft);
  put_run(kLowerHalf, kBoxWidth);
  const char right[2] = {kRightHalf, '\0'};
  const char left[2] = {kLeftHalf, '\0'};
  for (int row = kBoxTop; row <= kBoxBottom; row++) {
    door_gotoxy(row, kBoxLeft);
    door_puts(right);
  }
  for (int row = kBoxTop; row <= kBoxBottom; row++) {
    door_gotoxy(row, kBoxRight);
    door_puts(left);
  }

  door_gotoxy(kNameRow, kNameColumn);
  put_spaced_title(kTitleColours);
  door_puts("\n\n\n\r");

  door_color(colour_light_red);
  door_puts("                                VERSION ");
  door_color(colour_white);
  door_puts_list(" ", game_version, "\n\r", nullptr);
  door_color(colour_light_blue);
  door_puts_list("                                < ", game_release_date, " >\n\n\r", nullptr);

  door_color(colour_light_cyan);
  door_gotoxy(kPromptRow, kPromptColumn);
  door_puts("Press <");
  door_color(colour_light_red);
  put_blinking("any key");
  door_color(colour_light_cyan);
  door_puts("> to continue  ");
  door_getkey();
}

}  // namespace

void show_daily_limit(int colour, const char* closing_text) {
  door_cls();
  door_color(colour);
  door_printf("\n\n\n\n\n\n\n\n\r             You have played the maximum  number of games (%d)\n\r",
              state.settings.max_games_per_day);
  door_color(colour_light_blue);
  door_puts("             allowed for the day. Please play again tomorrow!\n\r");
  door_color(colour_light_green);
  door_puts("             Thank You for playing ");
  door_color(colour_light_red);
  door_puts(closing_text);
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
    pc::delay(kPauseSysopMs);
    // Only a file that is really missing is created; one that is there but
    // could not be had (locked too long, no access) is left alone, and the
    // caller is told it could not be made, as for a failed create.
    bool made = err == pc::dos_error::kFileNotFound && create_player_file() == 0;
    const char* said = report_admission_failure(AdmissionStep::kOpen, err, made);
    if (!made) {
      door_puts("\n\n\rCan't open file TAVRO.USR ");
      pc::delay(kPauseLastWordsMs);
    }
    call_log_refuse(said);
    pc::dos_terminate(0);
  }

  AdmissionScan scan;
  std::uint8_t chunk[kScanChunk * kPlayerRecordSize];
  for (;;) {
    int n = shared_file_read_records(handle, chunk, kPlayerRecordSize, kScanChunk);
    scan_player_records(scan, chunk, n, door::state.session.user_name, door::state.session.start_date,
                        state.settings.max_games_per_day);
    if (n < kScanChunk || scan.at_limit) break;
  }

  if (scan.at_limit) {
    pc::dos_close(handle);
    show_daily_limit(colour_yellow, daily_limit_closing);
    pc::delay(kPauseVerdictMs);
    call_log_refuse("the day's games are played");
    pc::dos_terminate(0);
  }
  state.games_today = scan.games;

  if (!scan.has_today) err = reset_player_file();
  pc::dos_close(handle);
  if (err != 0) {
    const char* said = report_admission_failure(AdmissionStep::kReset, err, false);
    door_puts("\n\rCan't open file TAVRO.USR ");
    pc::delay(kPauseLastWordsMs);
    call_log_refuse(said);
    pc::dos_terminate(0);
  }

  std::snprintf(state.player.name, sizeof state.player.name, "%s", door::state.session.user_name);
  std::snprintf(state.player.date, sizeof state.player.date, "%s", door::state.session.start_date);
}

}  // namespace game
