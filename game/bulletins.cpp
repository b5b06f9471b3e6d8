// The plain and the ANSI bulletin.
//
// Both are built whole in memory from the score list and last month's
// record, then put in place through a temporary file renamed over the old
// bulletin, so a BBS showing one never sees it half-written.  The score file
// stays locked from its read until both bulletins are in place: nodes that
// finish games together write their bulletins one after the other, each from
// the list as it then stands, so an older list never lands over a newer one.
// Failures are shown only after the lock is let go, as their pauses would
// hold up the other nodes.
#include "game/bulletins.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "door/terminal_output.h"
#include "game/game_state.h"
#include "game/message_area.h"
#include "game/pauses.h"
#include "game/shared_file.h"
#include "pc/pc.h"

namespace game {

using namespace door;

namespace {

constexpr char kRule = '\xC4';  // ─

// Appends text in text mode (LF as CR LF); what would not fit is dropped.
void append_text(BulletinText& out, const char* text) {
  for (const char* p = text; *p; p++) {
    if (*p == '\n') {
      if (out.length + 2 > sizeof out.bytes) return;
      out.bytes[out.length++] = '\r';
      out.bytes[out.length++] = '\n';
    } else {
      if (out.length + 1 > sizeof out.bytes) return;
      out.bytes[out.length++] = *p;
    }
  }
}

void addf(BulletinText& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void addf(BulletinText& out, const char* format, ...) {
  char line[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  append_text(out, line);
}

void add_repeated(BulletinText& out, char c, int count) {
  char run[80];
  if (count > 79) count = 79;
  std::memset(run, c, static_cast<std::size_t>(count));
  run[count] = '\0';
  append_text(out, run);
}

int text_length(const char* s) { return static_cast<int>(std::strlen(s)); }

void report_bulletin_failure(int pause_ms) {
  door_color(colour_light_red);
  message_goto(kMessageMiddle);
  door_puts("\n\r\n\r\n\r\n\r             Can't open bulletin ");
  message_goto(kMessageBottom);
  door_puts("\n\r                       Notify Sysop of failure");
  pc::delay(pause_ms);
  message_clear(kMessageMiddle);
  message_clear(kMessageBottom);
}

// True when both bulletins already show the score file as it now stands.
// No lock is taken: the score file is only ever replaced, so an open finds
// one whole list, never a list being written, and this game's score is in
// it or was cut from it.  Most games end below the top list, and their
// nodes learn this without queueing for the score file behind each other.
bool bulletins_up_to_date() {
  int handle = -1;
  if (pc::dos_open(score_file_name, pc::open_mode::kRead | pc::open_mode::kDenyNone, &handle) != 0) return false;
  ScoreRecord list[kMaxListedScores];
  int n = read_score_file(handle, list);
  pc::dos_close(handle);
  ScoreRecord best;
  const ScoreRecord* last_month = read_last_month(best) ? &best : nullptr;
  static BulletinText text;  // 16 KB: kept off the stack
  text.length = 0;
  build_plain_bulletin(list, n, last_month, text);
  if (!shared_file_holds(state.settings.plain_bulletin_path, text.bytes, text.length)) return false;
  text.length = 0;
  build_color_bulletin(list, n, last_month, text);
  return shared_file_holds(state.settings.color_bulletin_path, text.bytes, text.length);
}

}  // namespace

BulletinFailures put_bulletins(const ScoreRecord* list, int n) {
  ScoreRecord best;
  const ScoreRecord* last_month = read_last_month(best) ? &best : nullptr;
  static BulletinText text;  // 16 KB: kept off the stack
  BulletinFailures failed;

  text.length = 0;
  build_plain_bulletin(list, n, last_month, text);
  failed.plain = shared_file_replace(state.settings.plain_bulletin_path, text.bytes, text.length);
  text.length = 0;
  build_color_bulletin(list, n, last_month, text);
  failed.color = shared_file_replace(state.settings.color_bulletin_path, text.bytes, text.length);
  return failed;
}

void build_plain_bulletin(const ScoreRecord* list, int n, const ScoreRecord* last_month, BulletinText& out) {
  append_text(out, "\n\n                  L E S T O V A N E   D U R M A Z E L L E\n\n");
  append_text(out, "                         LAST MONTH'S TOP SMUGGLER\n");
  append_text(out, "                         -------------------------\n");
  if (!last_month) {
    append_text(out, "                            1st Month's Contest\n\n");
  } else {
    addf(out, "  %26s on %9s  with  $%7ld.00\n\n", last_month->name, last_month->date,
         static_cast<long>(last_month->worth));
  }
  append_text(out, "                              TOP  SMUGGLERS\n\n");
  append_text(out, "       Smuggler                Last  Flight           Financial Status\n");
  append_text(out, "     ");
  add_repeated(out, '-', 68);
  append_text(out, " \n");
  for (int i = 0; i < n; i++) {
    char worth[16];
    score_worth_text(list[i].worth, worth);
    addf(out, "      %-26s", list[i].name);
    addf(out, "%9s", list[i].date);
    addf(out, "               $ %10s\n", worth);
  }
}

void build_color_bulletin(const ScoreRecord* list, int n, const ScoreRecord* last_month, BulletinText& out) {
  static const char kName[] = "LESTOVANE DURMAZELLE";
  addf(out, "\x1b[2J\n\x1b[%dC", 16);
  // The colour digit runs 1..7 over the letters; the words are three
  // blanks apart.
  int letter = 0;
  const char* gap = " ";
  for (int i = 0; kName[i]; i++) {
    if (kName[i] == ' ') {
      gap = "   ";
      continue;
    }
    append_text(out, gap);
    gap = " ";
    addf(out, "\x1b[1;3%d;40m%c", letter % 7 + 1, kName[i]);
    letter++;
  }
  append_text(out, "\n\n");

  addf(out, "\x1b[%dC \x1b[1;31;40mLAST MONTH'S TOP SMUGGLER\n", 24);
  addf(out, "\x1b[%dC \x1b[1;37;40m", 24);
  add_repeated(out, kRule, 25);
  append_text(out, "\n");
  if (!last_month) {
    addf(out, "\x1b[%dC \x1b[1;35;40m1st Month's Contest\n\n", 27);
  } else {
    addf(out, "\x1b[%dC \x1b[1;34;40m%s \x1b[0;38;40mon \x1b[1;35;40m%s \x1b[0;38;40mwith \x1b[1;32;40m$ %ld.00\n\n",
         27 - text_length(last_month->name), last_month->name, last_month->date,
         static_cast<long>(last_month->worth));
  }
  addf(out, "\x1b[%dC \x1b[1;5;31;40mTOP SMUGGLERS\n", 30);
  addf(out, "\x1b[%dC\x1b[0;1;37;40m", 30);
  add_repeated(out, kRule, 15);
  append_text(out, "\n\n");
  addf(out, "\x1b[%dC\x1b[1;36;40mSmuggler \x1b[%dC\x1b[1;35;40mLast Flight \x1b[%dC\x1b[1;32;40mFinancial Status\n",
       8, 15, 9);
  append_text(out, "\x1b[1;37;40m     ");
  add_repeated(out, kRule, 66);
  append_text(out, "\n");
  for (int i = 0; i < n; i++) {
    char worth[16];
    score_worth_text(list[i].worth, worth);
    addf(out, "\x1b[1;34;40m\x1b[%dC%s", 7, list[i].name);
    addf(out, "\x1b[0;35;40m\x1b[%dC%s", 26 - text_length(list[i].name), list[i].date);
    addf(out, "\x1b[0;32;40m\x1b[%dC$\x1b[%dC%s\n", 14, 11 - text_length(worth), worth);
  }
}

void write_bulletins() {
  if (bulletins_up_to_date()) return;
  // Otherwise they are put in place under the score file's lock, from the
  // list as it stands then, so an older list never lands over a newer one.
  ScoreRecord list[kMaxListedScores];
  int handle = -1;
  BulletinFailures failed;
  if (int err = lock_score_file(&handle, false); err != 0) {
    door_putc(kBell);
    message_puts(kMessageTop, "    ERROR OPENING FILE...            ");
    message_puts(kMessageMiddle, "   NOTIFY SYSOP OF ERROR             ");
    pc::delay(kPauseMessageMs);
    message_clear(kMessageTop);
    message_clear(kMessageMiddle);
    // Only a list that is not there is an empty one.  A file held too long
    // by another node (or not to be had) still holds its scores: the
    // bulletins keep showing them.
    if (err != pc::dos_error::kFileNotFound) return;
    failed = put_bulletins(list, 0);
  } else {
    int n = read_score_file(handle, list);
    failed = put_bulletins(list, n);
    pc::dos_close(handle);
  }
  if (failed.plain) report_bulletin_failure(kPauseMessageMs);
  if (failed.color) report_bulletin_failure(kPauseVerdictMs);
}

}  // namespace game
