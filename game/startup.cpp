// The door program's start and end: the door settings the game fixes, the
// configuration record, the seeding of the game's generator, opening the door
// session, admitting the caller and playing.  Ending is DOS's terminate,
// whose at-exit list closes the door session if nothing else has.
#include "game/startup.h"

#include <cstring>
#include <string>

#include "door/door_session.h"
#include "door/terminal_output.h"
#include "door/timer.h"
#include "game/call_log.h"
#include "game/closing.h"
#include "game/command_loop.h"
#include "game/config_record.h"
#include "game/configuration.h"
#include "game/game_state.h"
#include "game/main_screen.h"
#include "game/new_game.h"
#include "game/player_file.h"
#include "game/title.h"
#include "pc/dos.h"
#include "pc/pc.h"

const char* const game_exit_texts[5] = {
    " ",
    "CARRIER DROPPED! ",
    "Keyboard Timeout ",
    "Sysop return request ",
    "System time expired ",
};

namespace {

constexpr int kStdout = 1;
constexpr char kUsage[] = "Usage: tavro <configuration file> [<port argument>]";

// Start-up texts go to the sysop's terminal or the BBS's log (the host's
// standard error until the sysop's view is up), never to the caller.  Each
// ends with a line end so that a log keeps one message a line.
// A control character from a garbage configuration or drop-file path is
// shown as "?", so the message cannot act on the terminal or the log.  Each
// is a start-up that fails, and is the run's line of the call log.
void write_startup_text(const char* text, std::size_t n) {
  std::string shown(text, n);
  for (char& c : shown) {
    auto u = static_cast<unsigned char>(c);
    if (u < ' ' || u == 127) c = '?';
  }
  shown += '\n';
  unsigned put = 0;
  pc::dos_write(kStdout, shown.data(), static_cast<unsigned>(shown.size()), &put);
  shown.pop_back();
  call_log_startup_failure(shown.c_str());
}

void write_startup_text(const char* text) { write_startup_text(text, std::strlen(text)); }

}  // namespace

// What DOS's open answers, in words.
const char* dos_error_text(int error) {
  switch (error) {
    case pc::dos_error::kFileNotFound: return "no such file";
    case pc::dos_error::kPathNotFound: return "no such folder on the way";
    case pc::dos_error::kTooManyOpenFiles: return "too many open files";
    case pc::dos_error::kAccessDenied: return "access denied (a folder, or not readable)";
    case pc::dos_error::kSharingViolation: return "locked by another program";
    default: return "cannot be opened";
  }
}

// Reads the whole record; a short file leaves the rest of it zero.  Returns
// 0, or the DOS error when the file cannot be opened.
int read_config(const char* path, ConfigRecord& rec) {
  int handle = -1;
  if (int err = pc::dos_open(path, pc::open_mode::kRead, &handle); err != 0) return err;
  unsigned total = 0;
  while (total < config::kRecordSize) {
    unsigned got = 0;
    if (pc::dos_read(handle, rec.bytes + total, static_cast<unsigned>(config::kRecordSize - total),
                     &got) != 0 ||
        got == 0)
      break;
    total += got;
  }
  pc::dos_close(handle);
  return 0;
}

namespace {

void report_config_failure(const char* path, int error) {
  std::string text = "Cannot read the configuration file ";
  text += path;
  text += ": ";
  text += dos_error_text(error);
  write_startup_text(text.data(), text.size());
}


// Refuses to start when a bulletin path would overwrite one of the game's
// files, naming the setting.  Returns true when it did.
bool refuse_bulletin_paths(const char* config_path, const char* drop_path) {
  const char* setting = nullptr;
  const char* path = nullptr;
  const char* own = nullptr;
  if (!bulletin_over_own_file(game_settings, config_path, drop_path, &setting, &path, &own)) return false;
  std::string text = "Configuration setting ";
  text += setting;
  text += " is ";
  text += path;
  text += ", which would overwrite the game's file ";
  text += own;
  text += ": choose another name with tavroset";
  write_startup_text(text.data(), text.size());
  return true;
}

// The message for a failed door_open, never longer than 127 characters.
void report_open_failure(int result, const char* drop_path) {
  const char* text = nullptr;
  const char* argument = "";
  switch (result) {
    case door_cannot_open:
      text = "Error opening system file - ";
      argument = drop_path;
      break;
    case door_cannot_read:
      text = "Error reading system file - ";
      argument = drop_path;
      break;
    case door_unknown_kind:
      text = "Unknown system file - ";
      argument = drop_path;
      break;
    case door_port_syntax: text = "Port syntax error: - "; break;
    case door_no_fossil: text = "Fossil driver not installed"; break;
    case door_no_memory: text = "Not enough memory"; break;
    default: text = "Cannot open the door session"; break;
  }
  char message[128];
  std::size_t n = std::strlen(text);
  std::memcpy(message, text, n);
  std::size_t more = std::strlen(argument);
  if (more > sizeof message - 1 - n) more = sizeof message - 1 - n;
  std::memcpy(message + n, argument, more);
  n += more;
  write_startup_text(message, n);
}

}  // namespace

int tavro_main(int argc, char** argv) {
  // A run starts from nothing, even when a test has run sessions before.
  game_state = GameState{};
  game_settings = GameSettings{};
  door_is_open = 0;
  door_is_closed = 0;
  player_record_owed = 0;
  call_log_start();

  door_session.hangup_on_carrier_loss = 1;
  door_set_inactivity(1, 3);
  door_session.exit_color = colour_grey;
  door_session.exit_texts = game_exit_texts;
  door_session.program_name = program_name;

  if (argc < 2) {
    write_startup_text(kUsage);
    pc::dos_terminate(1);
  }

  ConfigRecord rec;
  if (int err = read_config(argv[1], rec); err != 0) {
    report_config_failure(argv[1], err);
    pc::dos_terminate(1);
  }

  copy_config_field(door_session.bbs_name, sizeof door_session.bbs_name, rec, config::kBbsName);
  take_game_settings(rec, game_settings);
  {
    char drop_name[config::kDropFilePath.width + 1];
    copy_config_field(drop_name, sizeof drop_name, rec, config::kDropFilePath);
    if (refuse_bulletin_paths(argv[1], drop_name)) pc::dos_terminate(1);
  }
  set_new_game_values();

  game_random_seed(pc::dos_time());
  game_state.price_index = static_cast<std::int16_t>(game_random_digit());

  // door_open upper-cases the path in place.
  char drop_path[config::kDropFilePath.width + 1];
  copy_config_field(drop_path, sizeof drop_path, rec, config::kDropFilePath);
  const char* port_arg = argc == 3 ? argv[2] : nullptr;
  int result = door_open(drop_path, port_arg);
  if (result != door_ok) {
    report_open_failure(result, drop_path);
    pc::dos_terminate(1);
  }
  door_is_open = 1;
  pc::dos_atexit(close_door_session);

  // Every caller gets cursor positioning; one without colour stays in
  // colour 7.
  if (!door_session.graphics && !door_session.ansi_capable) {
    door_session.ansi_capable = 1;
    door_set_ansi(1);
  }
  door_color(colour_white);

  admit_caller();
  draw_main_screen();
  command_loop();
}
