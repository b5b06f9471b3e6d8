// The door program's start and end: the door settings the game fixes, the
// configuration record, the seeding of the game's generator, opening the door
// session, admitting the caller and playing.  Ending is DOS's terminate,
// whose at-exit list closes the door session if nothing else has.
#include "game/startup.h"

#include <cstring>
#include <string>
#include <vector>

#include "door/door32_sys.h"
#include "door/door_session.h"
#include "door/drop_files.h"
#include "door/terminal_output.h"
#include "door/timer.h"
#include "game/call_log.h"
#include "game/closing.h"
#include "game/command_line.h"
#include "game/command_loop.h"
#include "game/config_record.h"
#include "game/configuration.h"
#include "game/game_state.h"
#include "game/main_screen.h"
#include "game/new_game.h"
#include "game/player_file.h"
#include "game/shared_file.h"
#include "game/title.h"
#include "pc/pc.h"

namespace game {

using namespace door;

const char* const game_exit_texts[5] = {
    " ", "CARRIER DROPPED! ", "Keyboard Timeout ", "Sysop return request ", "System time expired ",
};

namespace {

constexpr int kStdout = 1;
constexpr std::size_t kHostPathMax = 4096;  // a host path as the truename gives it
constexpr std::size_t kMessageMax = 200;    // what a message keeps of a path (cut in the middle)

// Start-up texts go to the sysop's terminal or the BBS's log (the host's
// standard error until the sysop's view is up), never to the caller.  Each
// is one line, "tavro: " and the text, as every message of the door's.
// A control code from a garbage configuration or drop-file path is shown
// as \xNN, so the message cannot act on the terminal or the log.  Each is a
// start-up that fails, and is the run's line of the call log.
void write_startup_text(const char* text, std::size_t n) {
  std::string shown = pc::log_text(std::string(text, n).c_str(), 4 * kMessageMax);
  std::string line = "tavro: " + shown + "\n";
  unsigned put = 0;
  pc::dos_write(kStdout, line.data(), static_cast<unsigned>(line.size()), &put);
  call_log_startup_failure(shown.c_str());
}

void write_startup_text(const char* text) { write_startup_text(text, std::strlen(text)); }

// A line that is not the door's: what is wrong with it (the run's line of
// the call log), then the usage.  A line with no words gets the usage alone.
void refuse_command_line(const CommandLine& line, const char* why) {
  const char* usage = command_line_usage(line);
  if (!why[0]) {
    write_startup_text(usage);
    return;
  }
  write_startup_text(why);
  std::string text = std::string("tavro: ") + usage + "\n";
  unsigned put = 0;
  pc::dos_write(kStdout, text.data(), static_cast<unsigned>(text.size()), &put);
}

}  // namespace

// What DOS's open answers, in words, with the host's cause when the last
// failure was this one (DOS says "path not found" for a name too long).
const char* dos_error_text(int error) {
  if (const char* cause = dos_cause_text(error)) return cause;
  switch (error) {
    case pc::dos_error::kFileNotFound:
      return "no such file";
    case pc::dos_error::kPathNotFound:
      return "no such folder on the way";
    case pc::dos_error::kTooManyOpenFiles:
      return "too many open files";
    case pc::dos_error::kAccessDenied:
      return "access denied: a folder, a device or FIFO, or no read permission";
    case pc::dos_error::kSharingViolation:
      return "locked by another program";
    default:
      return "cannot be opened";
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
    if (pc::dos_read(handle, rec.bytes + total, static_cast<unsigned>(config::kRecordSize - total), &got) != 0 ||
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
  text += pc::log_text(path, kMessageMax);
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
  if (!bulletin_over_own_file(state.settings, config_path, drop_path, &setting, &path, &own)) return false;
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

// Why a drop file cannot be opened, for a sysop who must find it: the host
// path DOS tried (after the drive mapping), what DOS answered, and a drive
// letter whose mapping is not set.  Empty when the file opens now: the
// reader failed on something it has said itself (a handle, a lock).
std::string opening_detail(const char* drop_path) {
  int handle = -1;
  int error = pc::dos_open(drop_path, pc::open_mode::kRead | pc::open_mode::kDenyNone, &handle);
  if (error == 0) {
    pc::dos_close(handle);
    return {};
  }
  std::string host(kHostPathMax, '\0');
  if (pc::dos_truename(drop_path, host.data(), static_cast<unsigned>(host.size())) == 0) {
    host.resize(std::strlen(host.c_str()));
  } else {
    host = "?";
  }
  std::string out = " (host file ";
  out += host.empty() ? "?" : pc::log_text(host.c_str(), kMessageMax);
  out += ": ";
  out += dos_error_text(error);
  const char letter = drop_path[0];
  if (((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) && drop_path[1] == ':') {
    std::string setting = "TAVRO_DRIVE_";
    setting += static_cast<char>(letter & ~0x20);
    const char* folder = pc::dos_getenv(setting.c_str());
    // A host with drive letters of its own keeps the letter.
    bool kept = host.size() >= 2 && host[1] == ':';
    if ((!folder || !*folder) && !kept) {
      out += "; ";
      out += setting;
      out += " is not set, so the drive letter was dropped";
    }
  }
  out += ")";
  return out;
}

// The names a drop file's path is told by, for a path that holds none.
std::string kind_names() {
  std::string out;
  for (int k = drop_pcboard; k <= drop_generic; ++k) {
    if (!out.empty()) out += k == drop_generic ? " or " : ", ";
    out += drop_file_kind(static_cast<DropKind>(k)).name;
  }
  return out;
}

// The message for a failed door_open: the system's own text, then what the
// sysop needs to mend it.
void report_open_failure(int result, const char* drop_path, const CommandLine& line) {
  std::string text;
  std::string detail;
  switch (result) {
    case door_cannot_open:
      text = "Error opening system file - ";
      text += pc::log_text(drop_path, kMessageMax);
      detail = opening_detail(drop_path);
      // The file opens, but its reader refused what it names (DOOR32.SYS's
      // handle): its words, in the same line.
      if (detail.empty() && door::state.session.kind == drop_door32 && door::state.door32_line.refusal[0])
        detail = std::string(" (") + door::state.door32_line.refusal + ")";
      break;
    case door_cannot_read:
      text = "Error reading system file - ";
      text += pc::log_text(drop_path, kMessageMax);
      break;
    case door_unknown_kind:
      text = "Unknown system file - ";
      text += pc::log_text(drop_path, kMessageMax);
      if (drop_path[0] == '\0') {
        detail = line.drop_path ? "(--dropfile names no file)"
                                : "(the configuration names no drop file: set it with tavroset, or give tavro "
                                  "--dropfile <path>)";
      } else {
        detail = " (the name holds none of " + kind_names() + ")";
      }
      break;
    case door_port_syntax:
      text = "Port syntax error: - ";
      if (line.port_arg) text += pc::log_text(line.port_arg, kMessageMax);
      break;
    case door_no_fossil:
      text = "Fossil driver not installed";
      break;
    case door_no_memory:
      text = "Not enough memory";
      break;
    case door_no_console: {
      char why[256] = "";
      pc::sysop_console_missing(why, sizeof why);
      text = "A local session needs the sysop at the PC's screen and keyboard: ";
      text += why;
      break;
    }
    default:
      text = "Cannot open the door session";
      break;
  }
  // A configured path as long as the record keeps may have been cut there.
  if (!line.drop_path && (result == door_cannot_open || result == door_unknown_kind) &&
      std::strlen(drop_path) == config::kDropFilePath.width - 1) {
    detail += " (the configuration keeps at most 24 characters of a path: give the whole path with --dropfile)";
  }
  text += detail;
  write_startup_text(text.data(), text.size());
}

}  // namespace

int tavro_main(int argc, char** argv) {
  // A run starts from nothing, even when a test has run sessions before.
  state = GameState{};
  call_log_start();

  door::state.session.hangup_on_carrier_loss = 1;
  door_set_inactivity(1, 3);
  door::state.session.exit_color = colour_grey;
  door::state.session.exit_texts = game_exit_texts;
  door::state.session.program_name = program_name;

  CommandLine line;
  char why[256];
  if (!read_command_line(argc, argv, line, why, sizeof why) || line.new_month || line.help || line.version) {
    refuse_command_line(line, why);
    pc::dos_terminate(1);
  }
  state.command_line = line;

  ConfigRecord rec;
  if (int err = read_config(line.config_path, rec); err != 0) {
    report_config_failure(line.config_path, err);
    pc::dos_terminate(1);
  }

  copy_config_field(door::state.session.bbs_name, sizeof door::state.session.bbs_name, rec, config::kBbsName);
  take_game_settings(rec, state.settings);
  // The drop file --dropfile names, else the configuration's; door_open
  // upper-cases it in place.
  std::vector<char> drop_path;
  if (line.drop_path) {
    drop_path.assign(line.drop_path, line.drop_path + std::strlen(line.drop_path) + 1);
  } else {
    drop_path.resize(config::kDropFilePath.width + 1);
    copy_config_field(drop_path.data(), drop_path.size(), rec, config::kDropFilePath);
  }
  if (refuse_bulletin_paths(line.config_path, drop_path.data())) pc::dos_terminate(1);
  set_new_game_values();

  game_random_seed(pc::dos_time());
  state.game.price_index = static_cast<std::int16_t>(game_random_digit());

  // door_open upper-cases its copy; a message names the path as given.
  const std::string given_drop_path = drop_path.data();
  int result = door_open(drop_path.data(), line.port_arg);
  if (result != door_ok) {
    report_open_failure(result, given_drop_path.c_str(), line);
    pc::dos_terminate(1);
  }
  state.door_is_open = 1;
  pc::dos_atexit(close_door_session);

  // Every caller gets cursor positioning; one without colour stays in
  // colour 7.
  if (!door::state.session.graphics && !door::state.session.ansi_capable) {
    door::state.session.ansi_capable = 1;
    door_set_ansi(1);
  }
  door_color(colour_white);

  admit_caller();
  draw_main_screen();
  command_loop();
}

}  // namespace game
