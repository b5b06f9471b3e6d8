// The score file.
//
// tavro.scr holds the top list, best first, as 39-byte records: name (26
// bytes), date (9 bytes), worth (signed 32-bit, little-endian).  The file is
// only ever replaced, never appended to: a finished game is added to the
// list read under the file's lock, the list is sorted and cut, and the new
// list replaces the file through a temporary (see shared_file.h) before the
// lock goes.  So two nodes ending games together lose nothing, and a crash
// at any moment leaves the old list or the new one, sorted and cut.
//
// A file grown beyond the sort's 51 records (an old program's appends, hand
// edits) is read on: the first 51 are sorted as usual, each further
// record is merged in after every record of equal or greater worth, and the
// list is cut as always, so the top list stays right and the excess drops
// out.  Readers take the file the same way: a longer or unsorted file (a
// hand edit) is shown sorted and cut.  What lies past twenty lists' worth
// of records is no list at all (a damaged or sparse file): it is not read,
// so the lock is not held for it, and the sysop is told.
//
// A month's rollover that a crash cut short is finished by whoever takes
// the lock next (see file_journal.h): a node finds its journal before it
// reads or changes the list, so no game lands in a list that is half moved.
#include "game/scores.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "door/door_session.h"
#include "door/sysop_log.h"
#include "door/terminal_output.h"
#include "game/file_journal.h"
#include "game/game_state.h"
#include "game/message_area.h"
#include "game/pauses.h"
#include "game/shared_file.h"
#include "pc/pc.h"

namespace game {

using namespace door;

const char score_file_name[] = "tavro.scr";
const char last_month_file_name[] = "tavro.lms";
const char rollover_journal_name[] = "tavro.mov";
const char rollover_record_name[] = "tavro.mon";
const char* const rollover_files[kRolloverFiles] = {last_month_file_name, score_file_name};

namespace {

constexpr unsigned kNameField = 26;
constexpr unsigned kDateField = 9;
constexpr unsigned kWorthOffset = kNameField + kDateField;

constexpr int kStdout = 1;  // DOS's standard output handle

// The most records a score file is read for: twenty times what the sort
// holds, far beyond any appends an old program left.  The rest is damage.
constexpr int kMaxScoreFileRecords = 20 * kMaxSortedScores;

// Where a record read after the first 51 goes: after every record of equal
// or greater worth, as the newest of its equals.  The last one falls out.
void merge_excess(ScoreRecord* list, int n, const ScoreRecord& r) {
  int at = 0;
  while (at < n && list[at].worth >= r.worth) at++;
  if (at >= n) return;
  for (int i = n - 1; i > at; i--) list[i] = list[i - 1];
  list[at] = r;
}

// The list as the file gives it, record by record: the first 51 as they
// come, sorted once a 52nd arrives, each later one merged in.
struct ScoreSort {
  ScoreRecord list[kMaxSortedScores];
  int n = 0;
  bool sorted = false;

  void add(const ScoreRecord& r) {
    if (n < kMaxSortedScores) {
      list[n++] = r;
      return;
    }
    if (!sorted) exchange_sort_scores(list, n);
    sorted = true;
    merge_excess(list, n, r);
  }
  // Sorted, and cut to the list's configured length.
  int finish() {
    if (!sorted) exchange_sort_scores(list, n);
    sorted = true;
    int keep = n;
    if (keep > state.settings.max_top_scores) keep = state.settings.max_top_scores;
    if (keep > kMaxListedScores) keep = kMaxListedScores;
    if (keep < 0) keep = 0;
    return keep;
  }
};

// Said once a run (damaged_scores_said): every reader of the file would say
// it again.
void report_damaged_scores(int handle) {
  if (state.damaged_scores_said) return;
  state.damaged_scores_said = true;
  long size = 0;
  pc::dos_seek(handle, 0, pc::seek_from::kEnd, &size);
  char line[200];
  std::snprintf(line, sizeof line,
                "tavro: %s is damaged: %ld bytes, more than any score list; only its first %d records were "
                "read, and the rest goes when the list is next written\n",
                score_file_name, size, kMaxScoreFileRecords);
  pc::debug_log(line);
}

// Every whole record from the handle's position on, up to the most a
// score file is read for.
void read_all_scores(int handle, ScoreSort& sort) {
  std::uint8_t block[kMaxSortedScores * kScoreRecordSize];
  for (int read = 0; read < kMaxScoreFileRecords;) {
    int want = kMaxScoreFileRecords - read < kMaxSortedScores ? kMaxScoreFileRecords - read : kMaxSortedScores;
    int n = shared_file_read_records(handle, block, kScoreRecordSize, want);
    for (int i = 0; i < n; i++) {
      ScoreRecord r;
      unpack_score_record(block + i * kScoreRecordSize, r);
      sort.add(r);
    }
    if (n < want) return;
    read += n;
  }
  std::uint8_t more = 0;
  unsigned got = 0;
  if (pc::dos_read(handle, &more, 1, &got) == 0 && got == 1) report_damaged_scores(handle);
}

// Replaces the file with the first `keep` records of the list; the caller
// holds the file's lock.  0 or the DOS error.
int replace_scores(const ScoreRecord* list, int keep) {
  std::uint8_t buf[kMaxListedScores * kScoreRecordSize];
  for (int i = 0; i < keep; i++) pack_score_record(list[i], buf + i * kScoreRecordSize);
  return shared_file_replace(score_file_name, buf, static_cast<unsigned>(keep) * kScoreRecordSize);
}

void say_cannot_open_scores() {
  door_color(colour_light_red);
  door_puts("\n\r\n\r\n\r\n\r           Can't open file tavro.scr");
  door_puts("\n\r                       Notify Sysop of failure");
  pc::delay(kPauseLineMs);
}

// Standard output is a text stream: each line feed goes out as CR LF, so
// the line starts at the left of the sysop's screen.
void write_standard_output(const char* text) {
  char out[128];
  unsigned n = 0;
  for (const char* p = text; *p && n + 2 < sizeof out; p++) {
    if (*p == '\n') out[n++] = '\r';
    out[n++] = *p;
  }
  unsigned put = 0;
  pc::dos_write(kStdout, out, n, &put);
}

}  // namespace

void pack_score_record(const ScoreRecord& r, std::uint8_t out[kScoreRecordSize]) {
  pack_text(r.name, kNameField, out);
  pack_text(r.date, kDateField, out + kNameField);
  auto w = static_cast<std::uint32_t>(r.worth);
  for (int i = 0; i < 4; i++) out[kWorthOffset + i] = static_cast<std::uint8_t>(w >> (8 * i));
}

void unpack_score_record(const std::uint8_t in[kScoreRecordSize], ScoreRecord& r) {
  unpack_text(in, kNameField, r.name);
  unpack_text(in + kNameField, kDateField, r.date);
  std::uint32_t w = 0;
  for (int i = 0; i < 4; i++) w |= static_cast<std::uint32_t>(in[kWorthOffset + i]) << (8 * i);
  r.worth = static_cast<std::int32_t>(w);
}

void score_worth_text(std::int32_t worth, char* buf) {
  if (worth == 0) {
    std::strcpy(buf, "JAILED");
  } else {
    std::snprintf(buf, 16, "%ld.00", static_cast<long>(worth));
  }
}

void exchange_sort_scores(ScoreRecord* list, int n) {
  for (int i = 0; i < n - 1; i++)
    for (int j = i + 1; j < n; j++)
      if (list[j].worth > list[i].worth) {
        ScoreRecord t = list[i];
        list[i] = list[j];
        list[j] = t;
      }
}

int read_score_records(int handle, ScoreRecord* list, int max_records) {
  std::uint8_t buf[kMaxSortedScores * kScoreRecordSize];
  if (max_records > kMaxSortedScores) max_records = kMaxSortedScores;
  int n = shared_file_read_records(handle, buf, kScoreRecordSize, max_records);
  for (int i = 0; i < n; i++) unpack_score_record(buf + i * kScoreRecordSize, list[i]);
  return n;
}

int read_score_file(int handle, ScoreRecord* list) {
  ScoreSort sort;
  read_all_scores(handle, sort);
  int n = sort.finish();
  for (int i = 0; i < n; i++) list[i] = sort.list[i];
  return n;
}

int finish_rollover(const char** failed) {
  return journal_finish(rollover_journal_name, rollover_record_name, rollover_files, kRolloverFiles, failed);
}

int lock_score_file(int* handle, bool create, std::string* unfinished) {
  for (int attempt = 0;; attempt++) {
    int err = create ? shared_file_open_append(score_file_name, kScoreRecordSize, handle)
                     : shared_file_lock(score_file_name, handle);
    if (err != 0 || attempt > 0 || !journal_pending(rollover_journal_name)) return err;
    const char* failed = rollover_journal_name;
    err = finish_rollover(&failed);
    // The rollover replaced tavro.scr: the lock is taken again on the file
    // that now has the name.
    pc::dos_close(*handle);
    if (err != 0) {
      // Said with the file in the way: the list's own error would blame
      // tavro.scr, or be a bare DOS number.
      if (unfinished) {
        *unfinished = "a rollover cut short cannot be finished: " + pc::log_text(failed) + ": " +
                      (err == kJournalDamaged ? std::string("it is damaged") : shared_file_reason(err));
      }
      return err;
    }
  }
}

int read_score_list(ScoreRecord* list) {
  int handle = -1;
  if (journal_pending(rollover_journal_name) && lock_score_file(&handle, false) == 0) pc::dos_close(handle);
  if (pc::dos_open(score_file_name, pc::open_mode::kRead | pc::open_mode::kDenyWrite, &handle) != 0) return -1;
  int n = read_score_file(handle, list);
  pc::dos_close(handle);
  return n;
}

int read_last_month(ScoreRecord& r) {
  int handle = -1;
  if (pc::dos_open(last_month_file_name, pc::open_mode::kRead | pc::open_mode::kDenyNone, &handle) != 0) return 0;
  std::uint8_t buf[kScoreRecordSize];
  int n = shared_file_read_records(handle, buf, kScoreRecordSize, 1);
  pc::dos_close(handle);
  if (n < 1) return 0;
  unpack_score_record(buf, r);
  return 1;
}

void record_score() {
  ScoreRecord r;
  std::snprintf(r.name, sizeof r.name, "%s", door::state.session.user_name);
  std::snprintf(r.date, sizeof r.date, "%s", door::state.session.start_date);
  r.worth = state.game.net_worth;

  // The list and the new game go in together: the file is made when it is
  // missing, read whole under its lock, and replaced by the sorted list.
  int handle = -1;
  std::string unfinished;
  int err = lock_score_file(&handle, true, &unfinished);
  if (err == 0) {
    ScoreSort sort;
    err = pc::dos_seek(handle, 0, pc::seek_from::kStart, nullptr);
    if (err == 0) {
      read_all_scores(handle, sort);
      // After the records that were there, as an append would put it, so
      // that ties fall as they always have.
      sort.add(r);
      err = replace_scores(sort.list, sort.finish());
    }
    // The lock is let go only now, after the new list has its name.
    pc::dos_close(handle);
  }
  if (err != 0) {
    char lost[96];
    std::snprintf(lost, sizeof lost, "the score of %s on %s, $%ld", r.name, r.date, static_cast<long>(r.worth));
    if (unfinished.empty()) {
      shared_file_report_lost(score_file_name, err, lost);
    } else {
      door_tell_sysop(
          (pc::log_text(lost) + " could not be written to " + score_file_name + ": " + unfinished).c_str());
    }
    say_cannot_open_scores();
  }
}

void sort_scores() {
  int handle = -1;
  if (lock_score_file(&handle, false) != 0) {
    door_putc(kBell);
    message_puts(kMessageTop, "  ERROR OPENING FILE FOR SORT..    ");
    message_puts(kMessageMiddle, "     NOTIFY SYSOP OF ERROR         ");
    pc::delay(kPauseLineMs);
    message_clear(kMessageTop);
    message_clear(kMessageMiddle);
    return;
  }
  ScoreSort sort;
  read_all_scores(handle, sort);
  int err = replace_scores(sort.list, sort.finish());
  // The lock is let go only now, after the new list has its name.
  pc::dos_close(handle);
  if (err != 0) write_standard_output("\nCan't open file tavro.scr\n");
}

}  // namespace game
