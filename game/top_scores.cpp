// The top-scores screen: the spaced title, last month's top smuggler
// (tavro.lms) and the current list (tavro.scr), read first and shown after,
// stopping for a key whenever the screen is full.
#include "game/top_scores.h"

#include <cstring>

#include "door/terminal_input.h"
#include "door/terminal_output.h"
#include "game/scores.h"
#include "game/title_text.h"

namespace game {

using namespace door;

namespace {

constexpr char kRule = '\xC4';  // ─

// The top-scores screen: the headings, each with its rule under it, and the
// list from the row under the last rule.
constexpr int kTitleRow = 1;
constexpr int kLastMonthRow = 3;  // its rule on the row below, its record on the next
constexpr int kLastMonthColumn = 26;
constexpr int kFirstContestColumn = 29;
constexpr int kTopRow = 7;  // its rule on the row below
constexpr int kTopColumn = 32;
constexpr int kColumnsRow = 10;  // the list's column headings; their rule on the row below
constexpr int kSmugglerColumn = 6;
constexpr int kFlightColumn = 33;
constexpr int kStatusColumn = 55;
constexpr int kListRuleColumn = 5;
constexpr int kListRuleWidth = 68;
constexpr char kLastMonthHeading[] = "Last Month's Top Smuggler";
constexpr char kTopHeading[] = "TOP SMUGGLERS";

// The list stops for a key when the screen is full: after the records that
// fit under the headings, then after each further screenful.
constexpr int kFirstPageRecords = 11;
constexpr int kPageRecords = 21;
static_assert(kFirstPageRecords + 2 * kPageRecords >= kMaxListedScores, "no list needs a third stop");

// Backspaces that take back the any-key prompt: its 55 columns and one more.
constexpr int kAnyKeyErase = 56;

void put_rule(int count) {
  char line[80];
  if (count > 79) count = 79;
  std::memset(line, kRule, static_cast<std::size_t>(count));
  line[count] = '\0';
  door_puts(line);
}

void wait_for_any_key() {
  door_color(colour_light_cyan);
  door_puts("                          Press <");
  door_color(colour_light_red);
  put_blinking("any key");
  door_color(colour_light_cyan);
  door_puts("> to continue  ");
  door_getkey();
  door_backspace(kAnyKeyErase);
}

}  // namespace

void show_top_scores() {
  static const int kTitleColours[19] = {
      // LESTOVANE
      colour_light_red,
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
      colour_cyan,
      colour_magenta,
      colour_light_green,
      colour_light_cyan,
  };
  door_color(colour_white);
  door_cls();
  door_color(colour_light_red);
  door_gotoxy(kTitleRow, 1);
  door_puts("                  ");
  put_spaced_title(kTitleColours);

  door_color(colour_light_red);
  door_gotoxy(kLastMonthRow, kLastMonthColumn);
  door_puts(kLastMonthHeading);
  door_color(colour_white);
  door_gotoxy(kLastMonthRow + 1, kLastMonthColumn);
  put_rule(static_cast<int>(sizeof kLastMonthHeading) - 1);

  ScoreRecord best;
  if (!read_last_month(best)) {
    door_gotoxy(kLastMonthRow + 2, kFirstContestColumn);
    door_color(colour_light_magenta);
    door_puts("1st Month's Contest");
  } else {
    door_color(colour_light_magenta);
    door_printf("\n\r  %25s", best.name);
    door_color(colour_grey);
    door_puts("  on ");
    door_color(colour_green);
    door_printf(" %8s", best.date);
    door_color(colour_grey);
    door_puts("  with ");
    door_color(colour_light_blue);
    door_printf(" $ %ld.00", static_cast<long>(best.worth));
  }

  door_color(colour_white);
  door_gotoxy(kTopRow, kTopColumn);
  put_blinking(kTopHeading);
  door_color(colour_white);
  door_gotoxy(kTopRow + 1, kTopColumn);
  put_rule(static_cast<int>(sizeof kTopHeading) - 1);

  door_color(colour_light_cyan);
  door_gotoxy(kColumnsRow, kSmugglerColumn);
  door_puts("Smuggler");
  door_color(colour_light_magenta);
  door_gotoxy(kColumnsRow, kFlightColumn);
  door_puts("Last Flight");
  door_color(colour_light_green);
  door_gotoxy(kColumnsRow, kStatusColumn);
  door_puts("Financial Status");
  door_color(colour_white);
  door_gotoxy(kColumnsRow + 1, kListRuleColumn);
  put_rule(kListRuleWidth);

  // Read first and shown afterwards: the lock is not held while the caller
  // looks at the list.
  ScoreRecord list[kMaxListedScores];
  int n = read_score_list(list);
  if (n < 0) {
    door_newline();
    door_newline();
    n = 0;
  } else {
    door_newline();
    for (int i = 0; i < n; i++) {
      if (i == kFirstPageRecords || i == kFirstPageRecords + kPageRecords) wait_for_any_key();
      char worth[16];
      score_worth_text(list[i].worth, worth);
      door_color(colour_light_blue);
      door_printf("     %-28s", list[i].name);
      door_color(colour_magenta);
      door_printf("%-9s      ", list[i].date);
      door_color(colour_green);
      door_printf("       $%12s\n\r", worth);
    }
  }
  // A list that fills the first screen exactly gets no blank line before
  // the prompt: the prompt takes the row under its last record.
  if (n != kFirstPageRecords) door_newline();
  door_color(colour_light_green);
  door_press_enter();
}

}  // namespace game
