// The score file tavro.scr (the current top list, best first) and last
// month's file tavro.lms (same layout, only read): the 39-byte ScoreRecord,
// adding a finished game and the sort that keeps the list in order and cut
// to its configured length.  The screen that shows the list is top_scores.h's.
#pragma once

#include <cstdint>
#include <string>

namespace game {

constexpr unsigned kScoreRecordSize = 39;
// The sort holds the list plus the game just added; the screen and the
// bulletins show at most the list.
constexpr int kMaxSortedScores = 51;
constexpr int kMaxListedScores = 50;

extern const char score_file_name[];       // "tavro.scr"
extern const char last_month_file_name[];  // "tavro.lms"

// A month's rollover (game/new_month.h) changes these two files, in this
// order, through the journal tavro.mov, renamed tavro.mon when it is done
// (see file_journal.h); every holder of tavro.scr's lock finishes one that
// a crash cut short.
extern const char rollover_journal_name[];  // "tavro.mov"
extern const char rollover_record_name[];   // "tavro.mon"
constexpr int kRolloverFiles = 2;
extern const char* const rollover_files[kRolloverFiles];  // tavro.lms, tavro.scr

// In memory each text has room for its terminating NUL even when the stored
// field, filled to its end, has none.
struct ScoreRecord {
  char name[27] = "";  // stored in 26 bytes
  char date[10] = "";  // stored in 9 bytes, MM/DD/YY
  std::int32_t worth = 0;
};

void pack_score_record(const ScoreRecord& r, std::uint8_t out[kScoreRecordSize]);
void unpack_score_record(const std::uint8_t in[kScoreRecordSize], ScoreRecord& r);

// "JAILED" for a worth of 0, else the worth and ".00".  buf holds 16 bytes.
void score_worth_text(std::int32_t worth, char* buf);

// Descending by worth with the exchange procedure whose swaps fix the order
// of equal worths.
void exchange_sort_scores(ScoreRecord* list, int n);

// Reads whole records from an open score file, at most max_records (capped
// at kMaxSortedScores).  Returns the count.
int read_score_records(int handle, ScoreRecord* list, int max_records);
// The list an open score file holds, as it is shown: every whole record from
// the position on, sorted and cut to the configured length (a file that is
// longer or unsorted, by a hand edit or an old program, is shown right).
// `list` holds kMaxListedScores.  Returns the count.
int read_score_file(int handle, ScoreRecord* list);
// Finishes a rollover that a crash cut short, if there is one; the caller
// holds tavro.scr's lock.  0, or the error with *failed the file that
// failed.
int finish_rollover(const char** failed);
// Opens tavro.scr with its exclusive lock, as shared_file_open_append (when
// create is set) or shared_file_lock does, after finishing a rollover cut
// short.  0, or the DOS error (the rollover's, when it cannot be finished:
// the list is then not to be changed, and `unfinished`, when given, says
// why in words).
int lock_score_file(int* handle, bool create, std::string* unfinished = nullptr);
// Reads the score list (at most kMaxListedScores records) with a shared lock,
// as read_score_file shows it.  Returns the count, or -1 when the file
// cannot be opened.
int read_score_list(ScoreRecord* list);
// The first record of tavro.lms; 0 when the file is missing or too short.
int read_last_month(ScoreRecord& r);

// Adds the finished game (the caller, the day, the game's net_worth) to the
// score file in one replacement that also sorts the list and cuts it to the
// configured length; says so on the screen and in the host's log when it
// cannot.
void record_score();
// Sorts the score file and cuts it to the configured length (a file left
// long or unsorted by hand or by an old program).
void sort_scores();

}  // namespace game
