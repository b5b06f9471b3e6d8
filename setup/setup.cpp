// tavroset's run: reading the configuration file, the menu and its keys, the
// ranges the three counts are held to, saving and leaving without saving.
// Only the record's layout is shared with the game.
#include "setup/setup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "game/config_record.h"
#include "setup/config_file.h"
#include "setup/console.h"
#include "textmode/colour.h"

// The configuration record (game/config_record.h), the one part of the game
// that tavroset shares.
using namespace game;

namespace {

constexpr const char* kDefaultFile = "tavro.cfg";
// The message after saving stays this long before the screen clears;
// TAVROSET_PAUSE_MS changes it (scripts and tests set 0).
constexpr long kDefaultPauseMs = 1500;

namespace colour = textmode::colour;

// Ranges tavroset holds the counts to; the game trusts them.
constexpr long kMinMoves = 20;
constexpr long kMaxMoves = 50;
constexpr long kMinTopScores = 1;
constexpr long kMaxTopScores = 50;
constexpr long kMinGamesPerDay = 1;
constexpr long kMaxGamesPerDay = 10;
// A typed number is followed only this far; every limit is far below.
constexpr long kNumberCeiling = 1000000;

// Written to standard output, past the console, so that its ANSI sequences
// reach whatever shows the sysop's shell.
constexpr char kClosingLine[] =
    "              \x1b[1;37;40mThank You For Using "
    "\x1b[1;5;32;40m LESTOVANE DURMAZELLE!\x1b[0m\r\n";

constexpr char kUsage[] =
    "Usage: tavroset [<configuration file>]\n"
    "Edits the configuration of the Tavro door (tavro.cfg in the current folder\n"
    "when no file is named).  Keys come from the terminal, or one a byte from a\n"
    "pipe with each typed value a line; see tavroset(1).\n"
    "  --help     this text\n"
    "  --version  the program's version\n";
// TAVRO_VERSION: the project's version, from the build.
constexpr char kVersion[] = "tavroset " TAVRO_VERSION " (Lestovane Durmazelle)\n";

struct SetupState {
  ConfigRecord record;
  const char* argument = nullptr;  // the file named on the command line, if any
};

SetupState g_setup;

void read_config() {
  // A missing file is a new configuration: all zero.
  if (!g_setup.argument || !read_config_file(g_setup.argument, g_setup.record.bytes, config::kRecordSize)) {
    read_config_file(kDefaultFile, g_setup.record.bytes, config::kRecordSize);
  }
}

int write_config(const char* name) { return write_config_file(name, g_setup.record.bytes, config::kRecordSize); }

// Leading blanks, an optional sign, digits up to the first non-digit; no
// digits gives 0.  Huge entries stop growing at kNumberCeiling.
long convert_number(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value < kNumberCeiling) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

// A count kept as text: out of range it becomes a limit, in range it stays
// as typed.  An entry in range that is too long for the field (" 35",
// "035") is stored as its plain number, since cutting it would change it.
void store_count(config::Field field, const std::string& entry, long low, long high, const char* when_low) {
  long value = convert_number(entry);
  std::string text;
  if (value > high) {
    text = std::to_string(high);
  } else if (value < low) {
    text = when_low;
  } else if (entry.size() < field.width) {
    text = entry;
  } else {
    text = std::to_string(value);
  }
  config_set_text(g_setup.record, field, text);
}

void store_games_per_day(const std::string& entry) {
  long value = convert_number(entry);
  if (value > kMaxGamesPerDay) value = kMaxGamesPerDay;
  if (value < kMinGamesPerDay) value = kMinGamesPerDay;
  config_set_word(g_setup.record, config::kMaxGamesPerDay, static_cast<std::int16_t>(value));
}

void show_text(config::Field field) {
  std::string text = config_text(g_setup.record, field);
  if (text.empty()) return;
  con_color(colour::kWhite);
  con_put_text(text);
}

void menu_line(const char* label, config::Field field) {
  con_color(colour::kYellow);
  con_puts(label);
  show_text(field);
  con_puts("\r\n");
}

void draw_menu() {
  con_color(colour::kLightGreen);
  con_clear();
  con_puts("\n                           LESTOVANE  DURMAZELLE\r\n");
  con_color(colour::kWhite);
  con_puts(
      "                           "
      "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
      "\r\n");
  con_color(colour::kLightBlue);
  con_puts("                            << SETUP UTILITY >>\r\n\n");
  menu_line(" <1> Enter BBS System File ............. ", config::kDropFilePath);
  menu_line(" <2> Enter The Name Of Your BBS ........ ", config::kBbsName);
  menu_line(" <4> Enter Path & Name of N-Graphic Blt. ", config::kPlainBulletinPath);
  menu_line(" <5> Enter Path & Name of Graphic Blt... ", config::kColorBulletinPath);
  menu_line(" <7> Enter Maximum # of Moves Per Game . ", config::kMaxMoves);
  con_color(colour::kYellow);
  con_puts(" <8> Enter Maximum # of Games Per Day... ");
  int games = config_word(g_setup.record, config::kMaxGamesPerDay);
  if (games > 0) {
    con_color(colour::kWhite);
    con_printf("%d", games);
  }
  con_puts("\r\n");
  con_color(colour::kYellow);
  con_puts(" <9> Enter Maximum # Of Top Scores ..... ");
  show_text(config::kMaxTopScores);
  con_color(colour::kYellow);
  con_puts("\n\r     to Write to Bulletin");
  con_puts("\r\n");
  con_color(colour::kGreen);
  con_puts(" <S> Save Configuration File and Exit\r\n");
  con_color(colour::kLightRed);
  con_puts(" <E> Exit Without Saving\r\n\n");
  con_color(colour::kYellow);
  con_puts(" Choice?: ");
}

// Shows the prompt and reads the entry; false when the input has ended.
bool ask(const char* prompt, std::string& entry) {
  con_color(colour::kWhite);
  con_puts(prompt);
  return con_getline(entry);
}

// Asks for a path or name; an entry longer than the field is cut to fit.
// Returns false when the input has ended; `cut` says whether it was cut.
bool edit_text(const char* prompt, config::Field field, bool* cut = nullptr) {
  std::string entry;
  if (!ask(prompt, entry)) return false;
  bool whole = config_set_text(g_setup.record, field, entry);
  if (cut) *cut = !whole;
  return true;
}

long pause_ms() {
  const char* setting = std::getenv("TAVROSET_PAUSE_MS");
  if (!setting || !*setting) return kDefaultPauseMs;
  char* end = nullptr;
  long ms = std::strtol(setting, &end, 10);
  return (*end || ms < 0) ? kDefaultPauseMs : ms;
}

// A drop file's path longer than the record keeps: the door takes the
// whole of it from its command line instead.
void say_drop_path_cut() {
  con_color(colour::kLightRed);
  con_printf("\r\n\n Cut to %u characters: give tavro the whole path with --dropfile <path>",
             static_cast<unsigned>(config::kDropFilePath.width - 1));
  con_flush();
  std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms()));
}

int finish() {
  con_clear();
  con_close();
  std::fputs(kClosingLine, stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
  return 0;
}

int save() {
  const char* name = g_setup.argument ? g_setup.argument : kDefaultFile;
  int result = write_config(name);
  if (result != 0) {
    con_close();
    std::fputs(result == 1 ? "cannot open file\n" : "cannot write file\n", stdout);
    std::fflush(stdout);
    return 1;
  }
  con_color(colour::kWhite);
  if (g_setup.argument) {
    con_puts("\r\n\n\n ");
    con_put_bytes(g_setup.argument);
    con_puts(" file has been created...");
  } else {
    con_puts("\r\n\n\n TAVRO.CFG file has been created... ");
  }
  con_flush();
  std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms()));
  return finish();
}

}  // namespace

int run_setup(int argc, char** argv) {
  // Asked from a shell; a configuration file of such a name is still
  // reachable as ./--help.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fputs(kVersion, stdout);
    return 0;
  }
  g_setup = SetupState{};
  g_setup.argument = argc > 1 ? argv[1] : nullptr;
  read_config();
  con_open();
  // The end of the input, at any read, leaves without saving.
  for (;;) {
    draw_menu();
    std::string entry;
    switch (con_getkey()) {
      case '1': {
        bool cut = false;
        if (!edit_text(" \r\n\nEnter BBS System File\n\r"
                       "Example: (c:\\pcb\\pcboard.sys): ",
                       config::kDropFilePath, &cut)) {
          return finish();
        }
        if (cut) say_drop_path_cut();
        break;
      }
      case '2':
        if (!edit_text(" \r\n\n\nEnter Name Of Your BBS: ", config::kBbsName)) return finish();
        break;
      case '4':
        if (!edit_text(" \r\n\nEnter Path & Name of Non-Color Blt.\n\r"
                       " Example: (c:\\pcb\\gen\\blt3): ",
                       config::kPlainBulletinPath)) {
          return finish();
        }
        break;
      case '5':
        if (!edit_text(" \r\n\nEnter Path & Name of Color Bulletin\n\r"
                       " Example: (c:\\pcb\\gen\\blt3g): ",
                       config::kColorBulletinPath)) {
          return finish();
        }
        break;
      case '7':
        if (!ask("\r\n\n\nEnter Max # of Moves Allowed per Game: ", entry)) return finish();
        store_count(config::kMaxMoves, entry, kMinMoves, kMaxMoves, "20");
        break;
      case '8':
        if (!ask("\r\n\n\nEnter Max # of Games Allowed per Day: ", entry)) return finish();
        store_games_per_day(entry);
        break;
      case '9':
        if (!ask("\r\n\n\nEnter Max. # of Scores to Write to Bulletin (Max 50): ", entry)) {
          return finish();
        }
        // An empty entry means the most.
        store_count(config::kMaxTopScores, entry, kMinTopScores, kMaxTopScores, "50");
        break;
      case 'S':
      case 's':
        return save();
      case 'E':
      case 'e': {
        con_color(colour::kWhite);
        con_puts("\r\n\n\nExit Without Saving? (Enter = No): ");
        int answer = con_getkey();
        if (answer == 'Y' || answer == 'y' || answer == kKeyEof) return finish();
        break;
      }
      case kKeyEof:
        return finish();
      default:
        con_bell();
        break;
    }
  }
}
