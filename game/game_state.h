// The game's state in one root, game::state (a GameState).  The root holds
// the command line as the program took it; the game being played, its money,
// cargo, plane and position (Game); the run's limits from the configuration
// (GameSettings); the caller's player record and games of the day; what the
// call log gathers; the two flags that make the door session close exactly
// once; and the game's one random generator.  Beside it stand the fixed lists
// of goods and cities and the price tables.  Each unit of the game has its
// own header for its operations; a fresh run is one assignment of the root.
#pragma once

#include <cstdint>

#include "game/command_line.h"

namespace game {

// ---- Identity (game_state.cpp) ----------------------------------------------

extern const char program_name[];       // "Lestovane Durmazelle"
extern const char game_version[];       // "2.4"
extern const char game_release_date[];  // "11/28/91"

// ---- The two fixed lists (game_state.cpp) -------------------------------------

// Index into cargo[] and price_table.
enum Commodity : int {
  commodity_cocaine = 0,
  commodity_uzies = 1,
  commodity_guns = 2,
  commodity_ammo = 3,
};
constexpr int kCommodityCount = 4;

// Index into city_names; the key that flies there is index + 1.  Every city
// but Panama City has a wanted flag, wanted[city - 1].
enum City : int {
  city_panama_city = 0,
  city_caracas = 1,
  city_bogota = 2,
  city_miami = 3,
  city_managua = 4,
  city_key_west = 5,
};
constexpr int kCityCount = 6;
constexpr int kWantedCount = 5;

extern const char* const commodity_names[kCommodityCount];  // "Cocaine" ...
extern const char* const city_names[kCityCount];            // "Panama City" ...

// ---- Prices (game_state.cpp) --------------------------------------------------

constexpr int kPriceRows = 20;
extern const std::int32_t price_table[kCommodityCount][kPriceRows];

// The price of a commodity in the row now in force; the same in every city.
std::int32_t current_price(int commodity);

// ---- The game ---------------------------------------------------------------

// The initial values are a new game's (set_new_game_values).
struct Game {
  std::int32_t cash = 500;
  std::int32_t debt = 15000;
  std::int32_t bank = 0;
  std::int32_t cargo[kCommodityCount] = {0, 0, 0, 0};
  std::int32_t capacity = 35;  // FREE hold space; a DEA attack can make it negative
  std::int32_t damage = 0;     // per cent
  std::int32_t dea_attacks = 0;
  char location[18] = "Panama City";
  std::int16_t wanted[kWantedCount] = {0, 0, 0, 0, 0};
  std::int16_t price_index = 0;  // 0..19
  std::int16_t moves_left = 0;
  std::int32_t net_worth = 0;  // set by every refresh_panel
};

// cash + bank + the cargo at current prices - debt, held to the 32-bit range.
std::int32_t net_worth();
// The hold's size: free capacity plus everything on board.
std::int32_t hold_size();
// Nonzero when location is "Panama City" exactly.
int in_panama_city();

// ---- The run's settings (game_state.cpp; filled by tavro_main) -------------

struct GameSettings {
  std::int16_t max_moves = 0;
  std::int16_t max_games_per_day = 0;
  std::int16_t max_top_scores = 0;
  // One byte beyond the record's field, so a field filled to its end
  // without a NUL still ends in one here.
  char plain_bulletin_path[26] = "";
  char color_bulletin_path[27] = "";
};

// ---- The caller's player record (player_file.h) -------------------------------

// In memory each text has room for its NUL even when the stored field,
// filled to its end, has none.
struct PlayerRecord {
  char name[27] = "";  // stored in 26 bytes
  char date[10] = "";  // stored in 9 bytes, MM/DD/YY
  std::int16_t games = 0;
};

// ---- The call log's line (call_log.h) -----------------------------------------

// What the game keeps for the line; call_log_start resets it.
struct CallLog {
  char started[20] = "";          // the PC's date and time at the start, YYYY-MM-DD HH:MM:SS
  int games = 0;                  // games finished (scored) in the session
  std::int32_t best_worth = 0;    // the best net worth among them
  const char* refusal = nullptr;  // why admission sent the caller back
  bool written = false;           // the run's line went out, or was given up on
};

// ---- The root ------------------------------------------------------------------

// Everything a run of the game owns; tavro_main starts it afresh.
struct GameState {
  // The line as the running program took it, for the units that act on its
  // options.
  CommandLine command_line;
  Game game;
  GameSettings settings;
  // The caller's record: name and date from admission, games at the append.
  PlayerRecord player;
  // Games the caller has played today (raised per finished game).
  std::int16_t games_today = 0;
  // Set once a game has finished and its score is recorded, cleared by the
  // append: the session's record is then owed, however the session ends.
  int player_record_owed = 0;
  CallLog call_log;
  // door_is_open: door_open succeeded.  door_is_closed: door_close has run.
  // close_door_session (closing.h), the game's one caller of door_close,
  // reads and sets them.
  int door_is_open = 0;
  int door_is_closed = 0;
  std::uint32_t random_state = 0;  // the generator's (game_random_seed)
  // A damaged score file was told the sysop: once a run, as every reader of
  // the file would tell it again.
  bool damaged_scores_said = false;
};

extern GameState state;

// ---- The random generator (game_state.cpp) ----------------------------------

// State = the low 16 bits of the calendar time in seconds.
void game_random_seed(std::int64_t calendar_seconds);
// state = state * 22695477 + 1; yields bits 16..30 of the new state (0..32767).
int game_random();
// One draw scaled to 0..9 as r * 10 / 32768 (the starting price row, the
// flight's event digit).
int game_random_digit();

}  // namespace game
