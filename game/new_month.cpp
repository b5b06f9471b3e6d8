// The month's rollover.
//
// Everything happens under tavro.scr's lock, the one every node takes to
// score a game, so a game that finishes meanwhile waits for the lock and
// lands either in the list before it moves (last month) or in the empty
// list after (this month), never in both and never nowhere; and a second
// rollover waits for the first and then finds it done.
//
// The list is taken as the game shows it (sorted and cut, whatever a hand
// edit left).  Both new files are written to their temporaries first, so a
// file that cannot be written fails the rollover before anything changed.
// Then the journal tavro.mov, holding both new files, takes its name: that
// is the moment the month moves.  The temporaries are renamed into place,
// the bulletins rebuilt, and the journal renamed tavro.mon, the record of
// when the month last moved.  Killed anywhere after the journal had its
// name, the rollover is finished from it by the next node to take the lock
// or the next run (see file_journal.h).
//
// Ctrl-Break (SIGINT, SIGTERM) does not stop it: stopped before it is done
// it would end with nothing said.  A break during the wait for the lock
// still cuts the wait short, as DOS's lock waits are, and the rollover then
// ends having changed nothing.
#include "game/new_month.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game/bulletins.h"
#include "game/call_log.h"
#include "game/config_record.h"
#include "game/configuration.h"
#include "game/file_journal.h"
#include "game/game_state.h"
#include "game/scores.h"
#include "game/shared_file.h"
#include "game/startup.h"
#include "pc/pc.h"

namespace game {

namespace {

// The journal's contents are the rollover's two files in this order.
constexpr int kLastMonth = 0;
constexpr int kThisMonth = 1;
static_assert(kRolloverFiles == 2, "the rollover changes two files");

void hold_break(pc::Regs&) {}

// Why a file could not be had or written, in words.
const char* reason_text(int err) {
  if (err == kJournalDamaged) return "it is damaged";
  const char* text = shared_file_error_text(err);
  return text ? text : dos_error_text(err);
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

// "2027-01-01 00:00:03" said as "on 2027-01-01 at 00:00:03".
void when_text(const char* note, char* out, unsigned size) {
  const char* space = std::strchr(note, ' ');
  if (!space) {
    std::snprintf(out, size, "on %s", note);
    return;
  }
  std::snprintf(out, size, "on %.*s at %s", static_cast<int>(space - note), note, space + 1);
}

// What moved, as the one line tells it: "12 scores (best JOHN SMITH,
// $123456)", from the list's stored records.
void describe_moved(const void* bytes, unsigned length, char* out, unsigned size) {
  int n = static_cast<int>(length / kScoreRecordSize);
  if (n == 0) {
    std::snprintf(out, size, "0 scores");
    return;
  }
  ScoreRecord best;
  unpack_score_record(static_cast<const std::uint8_t*>(bytes), best);
  std::snprintf(out, size, "%d score%s (best %s, $%ld)", n, n == 1 ? "" : "s", pc::log_text(best.name).c_str(),
                static_cast<long>(best.worth));
}

// The last line of a rollover that moved the month: the bulletins rebuilt
// for the new month's empty list, and said.
int finish_report(const char* moved, const char* before, char* report, unsigned size) {
  BulletinFailures failed = put_bulletins(nullptr, 0);
  if (failed.plain || failed.color) {
    bool plain = failed.plain != 0;
    std::snprintf(report, size,
                  "new month: %s%s moved to %s, %s emptied; but the bulletin %s could not be written: %s", before,
                  moved, last_month_file_name, score_file_name,
                  plain ? state.settings.plain_bulletin_path : state.settings.color_bulletin_path,
                  reason_text(plain ? failed.plain : failed.color));
    return kNewMonthFailed;
  }
  std::snprintf(report, size, "new month: %s%s moved to %s, %s emptied, bulletins %s and %s rewritten", before, moved,
                last_month_file_name, score_file_name, state.settings.plain_bulletin_path,
                state.settings.color_bulletin_path);
  return kNewMonthDone;
}

// A rollover that a crash cut short, found under the lock: it is finished,
// and that is this run's rollover.
int finish_cut_short(char* report, unsigned size) {
  static JournalRead pending;  // 8 KB: kept off the stack
  int err = journal_read(rollover_journal_name, pending);
  const char* failed = rollover_journal_name;
  if (err == 0) err = finish_rollover(&failed);
  if (err == kJournalDamaged) {
    // Not one this program wrote whole: nothing in it is to be trusted.
    std::snprintf(report, size,
                  "%s, the journal of a rollover, is damaged; nothing was changed (look at tavro.scr and "
                  "tavro.lms, and remove %s to roll over)",
                  rollover_journal_name, rollover_journal_name);
    return kNewMonthFailed;
  }
  if (err != 0) {
    std::snprintf(report, size,
                  "a rollover was cut short and cannot be finished: %s: %s; nothing more was changed (the next "
                  "node or run finishes it from %s once that is mended)",
                  failed, reason_text(err), rollover_journal_name);
    return kNewMonthFailed;
  }
  char moved[80];
  describe_moved(pending.files[kLastMonth].bytes, pending.files[kLastMonth].n, moved, sizeof moved);
  char before[96];
  char when[48];
  when_text(pending.note, when, sizeof when);
  std::snprintf(before, sizeof before, "the rollover begun %s, cut short, is finished: ", when);
  return finish_report(moved, before, report, size);
}

// The month moves: the list to tavro.lms, an empty tavro.scr, through the
// journal.  The caller holds tavro.scr's lock.
int move_month(int handle, const char* now, char* report, unsigned size) {
  pc::dos_seek(handle, 0, pc::seek_from::kStart, nullptr);
  ScoreRecord list[kMaxListedScores];
  int n = read_score_file(handle, list);
  static std::uint8_t bytes[kMaxListedScores * kScoreRecordSize];
  for (int i = 0; i < n; i++) pack_score_record(list[i], bytes + i * kScoreRecordSize);
  const unsigned length = static_cast<unsigned>(n) * kScoreRecordSize;
  char moved[80];
  describe_moved(bytes, length, moved, sizeof moved);

  // Whatever cannot be written fails here, before anything changed.
  if (int err = shared_file_prepare(last_month_file_name, bytes, length); err != 0) {
    std::snprintf(report, size, "%s could not be written: %s; nothing was changed", last_month_file_name,
                  reason_text(err));
    return kNewMonthFailed;
  }
  if (int err = shared_file_prepare(score_file_name, bytes, 0); err != 0) {
    shared_file_drop_prepared(last_month_file_name);
    std::snprintf(report, size, "%s could not be emptied: %s; nothing was changed", score_file_name,
                  reason_text(err));
    return kNewMonthFailed;
  }
  JournalContents files[kRolloverFiles];
  files[kLastMonth] = {bytes, length};
  files[kThisMonth] = {bytes, 0};
  if (int err = journal_write(rollover_journal_name, now, files, kRolloverFiles); err != 0) {
    shared_file_drop_prepared(last_month_file_name);
    shared_file_drop_prepared(score_file_name);
    std::snprintf(report, size, "%s could not be written: %s; nothing was changed", rollover_journal_name,
                  reason_text(err));
    return kNewMonthFailed;
  }

  // From here the month has moved; what fails now is finished from the
  // journal by the next node or run.
  if (int err = shared_file_put_prepared(last_month_file_name); err != 0) {
    shared_file_drop_prepared(score_file_name);
    if (pc::dos_remove(rollover_journal_name) == 0) {
      std::snprintf(report, size, "%s could not be written: %s; nothing was changed", last_month_file_name,
                    reason_text(err));
    } else {
      std::snprintf(report, size,
                    "%s could not be written: %s; nothing was changed yet, but the rollover stays begun in %s "
                    "and the next node or run finishes it",
                    last_month_file_name, reason_text(err), rollover_journal_name);
    }
    return kNewMonthFailed;
  }
  if (int err = shared_file_put_prepared(score_file_name); err != 0) {
    std::snprintf(report, size,
                  "%s could not be emptied: %s; %s holds the month's %s, and the next node or run empties %s "
                  "from %s",
                  score_file_name, reason_text(err), last_month_file_name, moved, score_file_name,
                  rollover_journal_name);
    return kNewMonthFailed;
  }
  int code = finish_report(moved, "", report, size);
  if (int err = pc::dos_rename(rollover_journal_name, rollover_record_name); err != 0) {
    char done[256];
    std::snprintf(done, sizeof done, "%s", report);
    std::snprintf(report, size, "%s; but %s could not be renamed %s: %s (the next node or run does it)", done,
                  rollover_journal_name, rollover_record_name, reason_text(err));
    return kNewMonthFailed;
  }
  return code;
}

}  // namespace

int start_new_month(const char* config_path, bool force, char* report, unsigned size) {
  pc::setvect(pc::vec::kBreak, hold_break);
  state.settings = GameSettings{};
  if (!take_configuration(config_path, report, size)) return kNewMonthFailed;

  // Made empty when it is missing, so that the lock is held from the first
  // look: a node's first score of the month cannot slip in between.
  int handle = -1;
  if (int err = shared_file_open_append(score_file_name, kScoreRecordSize, &handle); err != 0) {
    std::snprintf(report, size, "%s could not be had: %s; nothing was changed", score_file_name, reason_text(err));
    return kNewMonthFailed;
  }
  int code = kNewMonthDone;
  char now[kJournalNoteSize];
  date_time_text(now, sizeof now);
  static JournalRead last;  // 8 KB: kept off the stack
  if (journal_pending(rollover_journal_name)) {
    code = finish_cut_short(report, size);
  } else if (!force && journal_read(rollover_record_name, last) == 0 && std::strncmp(last.note, now, 7) == 0) {
    // The same year and month: a second run of the same rollover.
    char when[48];
    when_text(last.note, when, sizeof when);
    std::snprintf(report, size,
                  "the month was already rolled over %s; nothing was changed (--force rolls it over again)", when);
    code = kNewMonthAlreadyDone;
  } else {
    code = move_month(handle, now, report, size);
  }
  // The lock is let go only now: a node that scores next finds the new
  // month and the bulletins that show it.
  pc::dos_close(handle);
  return code;
}

}  // namespace game
