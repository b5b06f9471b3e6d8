// The month's rollover.
//
// Everything happens under tavro.scr's lock, the one every node takes to
// score a game, so a game that finishes meanwhile waits for the lock and
// lands either in the list before it moves (last month) or in the empty
// list after (this month), never in both and never nowhere.  The list is
// taken as the game shows it (sorted and cut, whatever a hand edit left),
// put in tavro.lms through a temporary renamed over the old file, and then
// tavro.scr is replaced by an empty file the same way; the bulletins are
// rebuilt before the lock goes.  When tavro.scr cannot be emptied,
// tavro.lms gets its old contents back, so the month's games are not
// counted twice.
//
// Ctrl-Break (SIGINT, SIGTERM) does not stop it: stopped between its two
// replacements, it would leave the list in both files, and stopped before
// them it would end with nothing said.  A break during the wait for the
// lock still cuts the wait short, as DOS's lock waits are, and the
// rollover then ends having changed nothing.
#include "game/new_month.h"

#include <cstdint>
#include <cstdio>

#include "game/bulletins.h"
#include "game/config_record.h"
#include "game/configuration.h"
#include "game/game_state.h"
#include "game/scores.h"
#include "game/shared_file.h"
#include "game/startup.h"
#include "pc/pc.h"

namespace game {
namespace {

// Last month's file as it was, to put back.  It is only ever read for its
// first record, so a hand-made one longer than this keeps what matters.
constexpr unsigned kSavedLastMonthBytes = 4096;

struct SavedFile {
  bool existed = false;
  std::uint8_t bytes[kSavedLastMonthBytes] = {};
  unsigned length = 0;
};

void hold_break(pc::Regs&) {}

// Why a file could not be had or written, in words.
const char* reason_text(int err) {
  const char* text = shared_file_error_text(err);
  return text ? text : dos_error_text(err);
}

void save_last_month(SavedFile& saved) {
  int handle = -1;
  if (pc::dos_open(last_month_file_name, pc::open_mode::kRead | pc::open_mode::kDenyNone, &handle) != 0)
    return;
  saved.existed = true;
  while (saved.length < sizeof saved.bytes) {
    unsigned got = 0;
    if (pc::dos_read(handle, saved.bytes + saved.length, sizeof saved.bytes - saved.length, &got) != 0 ||
        got == 0)
      break;
    saved.length += got;
  }
  pc::dos_close(handle);
}

int restore_last_month(const SavedFile& saved) {
  if (!saved.existed) return pc::dos_remove(last_month_file_name);
  return shared_file_replace(last_month_file_name, saved.bytes, saved.length);
}

// The configuration's settings, or the reason they cannot be had.
bool take_configuration(const char* config_path, char* report, unsigned size) {
  ConfigRecord rec;
  if (int err = read_config(config_path, rec); err != 0) {
    std::snprintf(report, size, "Cannot read the configuration file %s: %s", config_path, dos_error_text(err));
    return false;
  }
  take_game_settings(rec, state.settings);
  char drop_path[config::kDropFilePath.width + 1];
  copy_config_field(drop_path, sizeof drop_path, rec, config::kDropFilePath);
  const char* setting = nullptr;
  const char* path = nullptr;
  const char* own = nullptr;
  if (bulletin_over_own_file(state.settings, config_path, drop_path, &setting, &path, &own)) {
    std::snprintf(report, size,
                  "Configuration setting %s is %s, which would overwrite the game's file %s: choose another "
                  "name with tavroset",
                  setting, path, own);
    return false;
  }
  return true;
}

// What moved, as the one line tells it: "12 scores (best JOHN SMITH,
// $123456)".
void describe_moved(const ScoreRecord* list, int n, char* out, unsigned size) {
  if (n == 0) {
    std::snprintf(out, size, "0 scores");
    return;
  }
  std::snprintf(out, size, "%d score%s (best %s, $%ld)", n, n == 1 ? "" : "s", list[0].name,
                static_cast<long>(list[0].worth));
}

}  // namespace

int start_new_month(const char* config_path, char* report, unsigned size) {
  pc::setvect(pc::vec::kBreak, hold_break);
  state.settings = GameSettings{};
  if (!take_configuration(config_path, report, size)) return 1;

  // Made empty when it is missing, so that the lock is held from the first
  // look: a node's first score of the month cannot slip in between.
  int handle = -1;
  if (int err = shared_file_open_append(score_file_name, kScoreRecordSize, &handle); err != 0) {
    std::snprintf(report, size, "%s could not be had: %s; nothing was changed", score_file_name, reason_text(err));
    return 1;
  }
  pc::dos_seek(handle, 0, pc::seek_from::kStart, nullptr);
  ScoreRecord list[kMaxListedScores];
  int n = read_score_file(handle, list);
  char moved[80];
  describe_moved(list, n, moved, sizeof moved);

  static SavedFile saved;  // 4 KB: kept off the stack
  saved = SavedFile{};
  save_last_month(saved);
  std::uint8_t bytes[kMaxListedScores * kScoreRecordSize];
  for (int i = 0; i < n; i++) pack_score_record(list[i], bytes + i * kScoreRecordSize);
  if (int err = shared_file_replace(last_month_file_name, bytes, static_cast<unsigned>(n) * kScoreRecordSize);
      err != 0) {
    pc::dos_close(handle);
    std::snprintf(report, size, "%s could not be written: %s; nothing was changed", last_month_file_name,
                  reason_text(err));
    return 1;
  }
  if (int err = shared_file_replace(score_file_name, bytes, 0); err != 0) {
    bool restored = restore_last_month(saved) == 0;
    pc::dos_close(handle);
    std::snprintf(report, size, "%s could not be emptied: %s; %s", score_file_name, reason_text(err),
                  restored ? "nothing was changed" : "the month's scores are in tavro.lms and tavro.scr both");
    return 1;
  }

  BulletinFailures failed = put_bulletins(list, 0);
  // The lock is let go only now: a node that scores next finds the new
  // month and the bulletins that show it.
  pc::dos_close(handle);
  if (failed.plain || failed.color) {
    bool plain = failed.plain != 0;
    std::snprintf(report, size, "new month: %s moved to %s, %s emptied; but the bulletin %s could not be written: %s",
                  moved, last_month_file_name, score_file_name,
                  plain ? state.settings.plain_bulletin_path : state.settings.color_bulletin_path,
                  reason_text(plain ? failed.plain : failed.color));
    return 1;
  }
  std::snprintf(report, size, "new month: %s moved to %s, %s emptied, bulletins %s and %s rewritten", moved,
                last_month_file_name, score_file_name, state.settings.plain_bulletin_path,
                state.settings.color_bulletin_path);
  return 0;
}

}  // namespace game
