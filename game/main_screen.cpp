// The main screen and its command loop: the box-drawn frame in code page
// 437, the fixed texts, the time line, the panel of changing figures, the
// one-key command prompt and the dispatch of the nine commands.
#include "game/main_screen.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "door/door_session.h"
#include "door/terminal_input.h"
#include "door/terminal_output.h"
#include "door/timer.h"
#include "game/bank.h"
#include "game/closing.h"
#include "game/game_end.h"
#include "game/game_state.h"
#include "game/instructions.h"
#include "game/pauses.h"
#include "game/player_file.h"
#include "game/scores.h"
#include "game/trading.h"
#include "game/travel.h"
#include "pc/pc.h"

namespace {

// Code page 437 box characters.
constexpr char kVertical = '\xBA';      // ║
constexpr char kHorizontal = '\xCD';    // ═
constexpr char kSingle = '\xC4';        // ─
constexpr char kTopLeft = '\xC9';       // ╔
constexpr char kTopRight = '\xBB';      // ╗
constexpr char kBottomLeft = '\xC8';    // ╚
constexpr char kBottomRight = '\xBC';   // ╝
constexpr char kTeeDown = '\xCB';       // ╦
constexpr char kTeeUp = '\xCA';         // ╩
constexpr char kCross = '\xCE';         // ╬
constexpr char kCrossSingle = '\xD7';   // ╫

constexpr int kFrameRows = 23;
constexpr int kFrameColumns = 79;

// A run of blanks at least this long is skipped with a cursor move rather
// than written out.
constexpr int kSkipBlanks = 6;

using Frame = char[kFrameRows + 1][kFrameColumns + 2];

void build_frame(Frame& f) {
  for (auto& row : f) {
    std::memset(row, ' ', kFrameColumns + 1);
    row[kFrameColumns + 1] = '\0';
  }
  for (int c = 2; c <= 78; c++) {
    f[1][c] = kHorizontal;
    f[23][c] = kHorizontal;
  }
  for (int r : {3, 6, 13, 17, 21})
    for (int c = 2; c <= 78; c++) f[r][c] = kHorizontal;
  for (int c = 2; c <= 78; c++) f[8][c] = kSingle;
  for (int r = 2; r <= 22; r++) f[r][1] = f[r][79] = kVertical;
  f[1][1] = kTopLeft;
  f[1][79] = kTopRight;
  f[23][1] = kBottomLeft;
  f[23][79] = kBottomRight;

  for (int c : {27, 52}) {
    f[3][c] = kTeeDown;
    for (int r = 4; r <= 12; r++) f[r][c] = kVertical;
    f[6][c] = kCross;
    f[8][c] = kCrossSingle;
    f[13][c] = kTeeUp;
    f[17][c] = kTeeDown;
    for (int r = 18; r <= 20; r++) f[r][c] = kVertical;
    f[21][c] = kTeeUp;
  }
  f[13][39] = kTeeDown;
  for (int r = kMessageTop; r <= kMessageBottom; r++) f[r][39] = kVertical;
  f[17][39] = kTeeUp;
  f[21][39] = kTeeDown;
  f[22][39] = kVertical;
  f[23][39] = kTeeUp;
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

// A number right-aligned in a field; a longer text is written whole.
void put_number(int row, int column, int width, long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%*ld", width, value);
  door_gotoxy(row, column);
  door_puts(text);
}

void draw_fixed_texts() {
  put_at(2, 30, colour_light_red, "LESTOVANE DURMAZELLE                ");
  door_color(colour_red);
  door_puts_list("Version ", game_version, nullptr);

  put_at(4, 3, colour_light_cyan, "(1) Panama City ");
  put_at(4, 29, colour_light_cyan, "(3) Bogota ");
  put_at(4, 54, colour_light_cyan, "(5) Managua ");
  put_at(5, 3, colour_light_cyan, "(2) Caracas ");
  put_at(5, 29, colour_light_cyan, "(4) Miami ");
  put_at(5, 54, colour_light_cyan, "(6) Key West ");

  put_at(7, 5, colour_light_green, "FINANCIAL STATUS");
  put_at(7, 30, colour_light_green, "\"Ms DEMEANOR\" CARGO");
  put_at(7, 58, colour_light_green, "CURRENT VALUE");

  static const char* const kMoneyLabels[4] = {"DEBT     ", "BANK ACCT", "CASH     ", "BALANCE  "};
  static const char* const kGoodsLabels[4] = {"(1) Cocaine", "(2) Uzies", "(3) Guns", "(4) Ammo"};
  door_color(colour_light_blue);
  for (int i = 0; i < 4; i++) {
    door_gotoxy(9 + i, 3);
    door_puts(kMoneyLabels[i]);
  }
  door_color(colour_green);
  for (int i = 0; i < 4; i++) {
    door_gotoxy(9 + i, 29);
    door_puts(kGoodsLabels[i]);
    door_gotoxy(9 + i, 54);
    door_puts(kGoodsLabels[i]);
  }

  put_at(14, 3, colour_yellow, "LOCATION:");
  put_at(15, 3, colour_yellow, "CAPACITY:");
  put_at(16, 3, colour_yellow, "DAMAGE:");
  put_at(16, 37, colour_yellow, "%");

  struct MenuItem {
    int column;
    const char* text;
    const char* letter;
  };
  static const MenuItem kMenu[3][3] = {
      {{3, "( )uy  Items", "B"}, {29, "( )eposit to Bank", "D"}, {54, "( )nstructions", "I"}},
      {{3, "( )ell  Items", "S"}, {29, "( )ay on Debt", "P"}, {54, "( )op Scores", "T"}},
      {{3, "( )eave to...", "L"}, {29, "( )ithdraw from bank", "W"}, {54, "( )uit to BBS", "Q"}},
  };
  door_color(colour_light_green);
  for (int r = 0; r < 3; r++)
    for (const MenuItem& item : kMenu[r]) {
      door_gotoxy(18 + r, item.column);
      door_puts(item.text);
    }
  door_color(colour_light_red);
  for (int r = 0; r < 3; r++)
    for (const MenuItem& item : kMenu[r]) {
      door_gotoxy(18 + r, item.column + 1);
      door_puts(item.letter);
    }

  put_at(22, 3, colour_cyan, "SYSTEM TIME:");
  put_at(22, 40, colour_cyan, " REMAINING MOVES:");
}

void bad_key() {
  door_color(colour_light_red);
  message_goto(kMessageBottom);
  door_bell();
  door_ansi("\x1b[5m");
  door_ansi("            Try Again!!      ");
  pc::delay(kPauseBlinkMs);
  door_ansi("\x1b[0m");
}

void confirm_quit() {
  door_color(colour_light_red);
  message_puts(kMessageMiddle, "     Quit to BBS? (Y/n)> ");
  DoorKey key = door_getkey();
  // A key that only says the session is ending is no answer.
  if (door_session.session_ending) return;
  if (key == 'n' || key == 'N') {
    draw_main_screen();
    return;
  }
  if (game_state.moves_left < game_settings.max_moves) games_today++;
  append_player_record();
  closing_screen();
}

}  // namespace

// The caller ends a session with a key of 1 from door_getkey; nothing more
// of the game is played then.
void close_ending_session() {
  if (!door_is_closed) {
    // A game finished earlier in the session still counts; the one being
    // played does not.
    append_owed_player_record();
    door_close();
    door_is_closed = 1;
  }
  pc::dos_terminate(0);
}

void message_goto(int row) { door_gotoxy(row, kMessageColumn); }

void message_clear(int row) {
  message_goto(row);
  door_puts("                                      ");
}

void message_puts(int row, const char* text) {
  message_goto(row);
  door_puts(text);
}

void draw_main_screen() {
  door_color(colour_blue);
  door_cls();
  Frame frame;
  build_frame(frame);
  for (int r = 1; r <= kFrameRows; r++) put_frame_row(frame, r);
  draw_fixed_texts();
  draw_time_line();
}

void draw_time_line() {
  char used[16];
  char left[16];
  std::snprintf(used, sizeof used, "%d", door_minutes_used() + door_session.minutes_used_before);
  std::snprintf(left, sizeof left, "%d", door_minutes_with_credit(door_minutes_left()));
  door_gotoxy(22, 18);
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
  game_state.net_worth = net_worth();
  door_color(colour_light_red);
  put_number(9, 17, 9, game_state.debt);
  door_color(colour_white);
  put_number(10, 17, 9, game_state.bank);
  put_number(11, 17, 9, game_state.cash);
  door_color(game_state.net_worth < 0 ? colour_light_red : colour_white);
  put_number(12, 16, 10, game_state.net_worth);
  door_color(colour_white);
  char location[24];
  std::snprintf(location, sizeof location, "%11s", game_state.location);
  door_gotoxy(14, 27);
  door_puts(location);
  put_number(15, 30, 8, game_state.capacity);
  put_number(16, 30, 7, game_state.damage);
  for (int i = 0; i < kCommodityCount; i++) {
    put_number(9 + i, 70, 8, current_price(i));
    put_number(9 + i, 41, 10, game_state.cargo[i]);
  }
  put_number(22, 62, 3, game_state.moves_left);
  message_goto(kMessageBottom);
  door_puts_list(door_session.first_name, ", your Command? >  ", nullptr);
  door_color(colour_yellow);
}

void command_loop() {
  for (;;) {
    refresh_panel();
    if (door_session.session_ending) close_ending_session();
    DoorKey key = door_getkey();
    // A game whose moves are used up is over, and is scored and counted even
    // when the caller went at this prompt.
    if (game_state.moves_left == 0) {
      move_limit_reached();
      continue;
    }
    // Otherwise the key that only reports the end of the session starts
    // nothing: no command runs for a caller who is gone.
    if (door_session.session_ending) close_ending_session();
    message_clear(kMessageBottom);
    switch (key) {
      case 'B': case 'b': buy_goods(); break;
      case 'S': case 's': sell_goods(); break;
      case 'L': case 'l': travel(); break;
      case 'D': case 'd': deposit(); break;
      case 'P': case 'p': repay_debt(); break;
      case 'W': case 'w': withdraw(); break;
      case 'I': case 'i': show_instructions(); break;
      case 'T': case 't':
        show_top_scores();
        draw_main_screen();
        break;
      case 'Q': case 'q': confirm_quit(); break;
      default: bad_key(); break;
    }
    // The exit handler closes the session.
    if (door_session.session_ending) pc::dos_terminate(0);
  }
}
