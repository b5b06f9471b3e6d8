// The main screen: the box-drawn frame in code page 437, the fixed texts,
// the time line and the panel of changing figures.
#include "game/main_screen.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "door/door_session.h"
#include "door/terminal_output.h"
#include "door/timer.h"
#include "game/game_state.h"
#include "game/message_area.h"

namespace game {

using namespace door;

namespace {

// Code page 437 box characters.
constexpr char kVertical = '\xBA';     // ║
constexpr char kHorizontal = '\xCD';   // ═
constexpr char kSingle = '\xC4';       // ─
constexpr char kTopLeft = '\xC9';      // ╔
constexpr char kTopRight = '\xBB';     // ╗
constexpr char kBottomLeft = '\xC8';   // ╚
constexpr char kBottomRight = '\xBC';  // ╝
constexpr char kTeeDown = '\xCB';      // ╦
constexpr char kTeeUp = '\xCA';        // ╩
constexpr char kCross = '\xCE';        // ╬
constexpr char kCrossSingle = '\xD7';  // ╫

// The frame's rows, top to bottom: each band of texts and the rule under it.
namespace row {
constexpr int kTop = 1;    // the frame's top edge
constexpr int kTitle = 2;  // the game's name and version
constexpr int kUnderTitle = 3;
constexpr int kCities = 4;  // two rows of the six cities' keys
constexpr int kUnderCities = 6;
constexpr int kHeadings = 7;       // the three panels' headings
constexpr int kUnderHeadings = 8;  // a single rule
constexpr int kFigures = 9;        // four rows: money, and each commodity's cargo and price
constexpr int kUnderFigures = 13;
constexpr int kShip = 14;  // three rows: location, capacity, damage (the message rows beside)
constexpr int kUnderShip = 17;
constexpr int kMenu = 18;  // three rows of three commands
constexpr int kUnderMenu = 21;
constexpr int kTime = 22;    // the time line and the moves left
constexpr int kBottom = 23;  // the frame's bottom edge
}  // namespace row

// The frame's columns: its edges, the dividers, where each panel's texts start.
namespace column {
constexpr int kLeft = 1;
constexpr int kRight = 79;
constexpr int kFirstPanel = 3;
constexpr int kFirstDivider = 27;
constexpr int kSecondPanel = 29;
constexpr int kTitle = 30;
constexpr int kMessageDivider = 39;  // left of the message area and of the moves left
constexpr int kSecondDivider = 52;
constexpr int kThirdPanel = 54;
constexpr int kTimeLine = 18;  // after "SYSTEM TIME:"
}  // namespace column

static_assert(row::kShip == kMessageTop && row::kUnderShip == kMessageBottom + 1,
              "the ship's rows are the message rows");
static_assert(column::kMessageDivider < kMessageColumn && kMessageColumn + kMessageWidth <= column::kRight,
              "the message rows lie inside the frame, right of their divider");

// A figure of the panel, right-aligned in its field; the commodities' fields
// are the first of four rows.
struct Field {
  int row, column, width;
};
constexpr Field kDebtField{row::kFigures, 17, 9};
constexpr Field kBankField{row::kFigures + 1, 17, 9};
constexpr Field kCashField{row::kFigures + 2, 17, 9};
constexpr Field kBalanceField{row::kFigures + 3, 16, 10};
constexpr Field kCargoField{row::kFigures, 41, 10};
constexpr Field kPriceField{row::kFigures, 70, 8};
constexpr Field kLocationField{row::kShip, column::kFirstDivider, 11};
constexpr Field kCapacityField{row::kShip + 1, 30, 8};
constexpr Field kDamageField{row::kShip + 2, 30, 7};
constexpr Field kMovesLeftField{row::kTime, 62, 3};

constexpr int kFrameRows = row::kBottom;
constexpr int kFrameColumns = column::kRight;

// A run of blanks at least this long is skipped with a cursor move rather
// than written out.
constexpr int kSkipBlanks = 6;

using Frame = char[kFrameRows + 1][kFrameColumns + 2];

void build_frame(Frame& f) {
  for (auto& line : f) {
    std::memset(line, ' ', kFrameColumns + 1);
    line[kFrameColumns + 1] = '\0';
  }
  for (int c = column::kLeft + 1; c < column::kRight; c++) {
    f[row::kTop][c] = kHorizontal;
    f[row::kBottom][c] = kHorizontal;
  }
  for (int r : {row::kUnderTitle, row::kUnderCities, row::kUnderFigures, row::kUnderShip, row::kUnderMenu})
    for (int c = column::kLeft + 1; c < column::kRight; c++) f[r][c] = kHorizontal;
  for (int c = column::kLeft + 1; c < column::kRight; c++) f[row::kUnderHeadings][c] = kSingle;
  for (int r = row::kTop + 1; r < row::kBottom; r++) f[r][column::kLeft] = f[r][column::kRight] = kVertical;
  f[row::kTop][column::kLeft] = kTopLeft;
  f[row::kTop][column::kRight] = kTopRight;
  f[row::kBottom][column::kLeft] = kBottomLeft;
  f[row::kBottom][column::kRight] = kBottomRight;

  for (int c : {column::kFirstDivider, column::kSecondDivider}) {
    f[row::kUnderTitle][c] = kTeeDown;
    for (int r = row::kUnderTitle + 1; r < row::kUnderFigures; r++) f[r][c] = kVertical;
    f[row::kUnderCities][c] = kCross;
    f[row::kUnderHeadings][c] = kCrossSingle;
    f[row::kUnderFigures][c] = kTeeUp;
    f[row::kUnderShip][c] = kTeeDown;
    for (int r = row::kUnderShip + 1; r < row::kUnderMenu; r++) f[r][c] = kVertical;
    f[row::kUnderMenu][c] = kTeeUp;
  }
  const int m = column::kMessageDivider;
  f[row::kUnderFigures][m] = kTeeDown;
  for (int r = kMessageTop; r <= kMessageBottom; r++) f[r][m] = kVertical;
  f[row::kUnderShip][m] = kTeeUp;
  f[row::kUnderMenu][m] = kTeeDown;
  f[row::kTime][m] = kVertical;
  f[row::kBottom][m] = kTeeUp;
}

// Writes one frame row, jumping over long runs of blanks.
void put_frame_row(const Frame& f, int r) {
  int c = 1;
  char run[kFrameColumns + 2];
  while (c <= kFrameColumns) {
    while (c <= kFrameColumns && f[r][c] == ' ') c++;
    if (c > kFrameColumns) break;
    int start = c;
    int end = c;  // one past the last character of the run
    int blanks = 0;
    for (; c <= kFrameColumns; c++) {
      if (f[r][c] == ' ') {
        if (++blanks >= kSkipBlanks) break;
      } else {
        blanks = 0;
        end = c + 1;
      }
    }
    std::memcpy(run, &f[r][start], static_cast<std::size_t>(end - start));
    run[end - start] = '\0';
    door_gotoxy(r, start);
    door_puts(run);
    c = end;
  }
}

void put_at(int row, int column, int colour, const char* text) {
  door_color(colour);
  door_gotoxy(row, column);
  door_puts(text);
}

// A number right-aligned in its field, `below` rows down from it; a longer
// text is written whole.
void put_figure(const Field& f, long value, int below = 0) {
  char text[24];
  std::snprintf(text, sizeof text, "%*ld", f.width, value);
  door_gotoxy(f.row + below, f.column);
  door_puts(text);
}

void draw_fixed_texts() {
  put_at(row::kTitle, column::kTitle, colour_light_red, "LESTOVANE DURMAZELLE                ");
  door_color(colour_red);
  door_puts_list("Version ", game_version, nullptr);

  put_at(row::kCities, column::kFirstPanel, colour_light_cyan, "(1) Panama City ");
  put_at(row::kCities, column::kSecondPanel, colour_light_cyan, "(3) Bogota ");
  put_at(row::kCities, column::kThirdPanel, colour_light_cyan, "(5) Managua ");
  put_at(row::kCities + 1, column::kFirstPanel, colour_light_cyan, "(2) Caracas ");
  put_at(row::kCities + 1, column::kSecondPanel, colour_light_cyan, "(4) Miami ");
  put_at(row::kCities + 1, column::kThirdPanel, colour_light_cyan, "(6) Key West ");

  // Each heading near the middle of its panel.
  struct Heading {
    int column;
    const char* text;
  };
  static const Heading kHeadings[3] = {{5, "FINANCIAL STATUS"}, {30, "\"Ms DEMEANOR\" CARGO"}, {58, "CURRENT VALUE"}};
  for (const Heading& h : kHeadings) put_at(row::kHeadings, h.column, colour_light_green, h.text);

  static const char* const kMoneyLabels[4] = {"DEBT     ", "BANK ACCT", "CASH     ", "BALANCE  "};
  static const char* const kGoodsLabels[4] = {"(1) Cocaine", "(2) Uzies", "(3) Guns", "(4) Ammo"};
  door_color(colour_light_blue);
  for (int i = 0; i < 4; i++) {
    door_gotoxy(row::kFigures + i, column::kFirstPanel);
    door_puts(kMoneyLabels[i]);
  }
  door_color(colour_green);
  for (int i = 0; i < 4; i++) {
    door_gotoxy(row::kFigures + i, column::kSecondPanel);
    door_puts(kGoodsLabels[i]);
    door_gotoxy(row::kFigures + i, column::kThirdPanel);
    door_puts(kGoodsLabels[i]);
  }

  put_at(kLocationField.row, column::kFirstPanel, colour_yellow, "LOCATION:");
  put_at(kCapacityField.row, column::kFirstPanel, colour_yellow, "CAPACITY:");
  put_at(kDamageField.row, column::kFirstPanel, colour_yellow, "DAMAGE:");
  put_at(kDamageField.row, kDamageField.column + kDamageField.width, colour_yellow, "%");

  struct MenuItem {
    int column;
    const char* text;
    const char* letter;
  };
  static const MenuItem kMenu[3][3] = {
      {{column::kFirstPanel, "( )uy  Items", "B"},
       {column::kSecondPanel, "( )eposit to Bank", "D"},
       {column::kThirdPanel, "( )nstructions", "I"}},
      {{column::kFirstPanel, "( )ell  Items", "S"},
       {column::kSecondPanel, "( )ay on Debt", "P"},
       {column::kThirdPanel, "( )op Scores", "T"}},
      {{column::kFirstPanel, "( )eave to...", "L"},
       {column::kSecondPanel, "( )ithdraw from bank", "W"},
       {column::kThirdPanel, "( )uit to BBS", "Q"}},
  };
  door_color(colour_light_green);
  for (int r = 0; r < 3; r++)
    for (const MenuItem& item : kMenu[r]) {
      door_gotoxy(row::kMenu + r, item.column);
      door_puts(item.text);
    }
  // Each letter goes inside its parentheses.
  door_color(colour_light_red);
  for (int r = 0; r < 3; r++)
    for (const MenuItem& item : kMenu[r]) {
      door_gotoxy(row::kMenu + r, item.column + 1);
      door_puts(item.letter);
    }

  put_at(row::kTime, column::kFirstPanel, colour_cyan, "SYSTEM TIME:");
  put_at(row::kTime, column::kMessageDivider + 1, colour_cyan, " REMAINING MOVES:");
}

}  // namespace

void draw_main_screen() {
  door_color(colour_blue);
  door_cls();
  Frame frame;
  build_frame(frame);
  for (int r = row::kTop; r <= kFrameRows; r++) put_frame_row(frame, r);
  draw_fixed_texts();
  draw_time_line();
}

void draw_time_line() {
  char used[16];
  char left[16];
  std::snprintf(used, sizeof used, "%d", door_minutes_used() + door::state.session.minutes_used_before);
  std::snprintf(left, sizeof left, "%d", door_minutes_with_credit(door_minutes_left()));
  door_gotoxy(row::kTime, column::kTimeLine);
  door_color(colour_light_blue);
  door_puts("( ");
  door_color(colour_white);
  door_puts(used);
  door_color(colour_light_blue);
  door_puts(" used, ");
  door_color(colour_white);
  door_puts(left);
  door_color(colour_light_blue);
  door_puts(" left)");
}

void refresh_panel() {
  state.game.net_worth = net_worth();
  door_color(colour_light_red);
  put_figure(kDebtField, state.game.debt);
  door_color(colour_white);
  put_figure(kBankField, state.game.bank);
  put_figure(kCashField, state.game.cash);
  door_color(state.game.net_worth < 0 ? colour_light_red : colour_white);
  put_figure(kBalanceField, state.game.net_worth);
  door_color(colour_white);
  char location[24];
  std::snprintf(location, sizeof location, "%*s", kLocationField.width, state.game.location);
  door_gotoxy(kLocationField.row, kLocationField.column);
  door_puts(location);
  put_figure(kCapacityField, state.game.capacity);
  put_figure(kDamageField, state.game.damage);
  for (int i = 0; i < kCommodityCount; i++) {
    put_figure(kPriceField, current_price(i), i);
    put_figure(kCargoField, state.game.cargo[i], i);
  }
  put_figure(kMovesLeftField, state.game.moves_left);
  message_goto(kMessageBottom);
  door_puts_list(door::state.session.first_name, ", your Command? >  ", nullptr);
  door_color(colour_yellow);
}

}  // namespace game
