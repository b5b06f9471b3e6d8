// A change of several files that a crash cannot split.  The new contents of
// every file go first into one journal file beside them, put in place whole
// (through its temporary, synced); only then are the files replaced, one by
// one.  Killed before the journal had its name, nothing changed; killed
// after, the journal is still there, and whoever takes the files' lock next
// carries the change out from it.  A finished journal is renamed to its
// record, which keeps the note the change was made with (when it was made).
//
// The journal holds only contents, in the order of the files: the files'
// names are the caller's, never read from the journal, so a journal put
// there by someone else can change no other file.
#pragma once

#include <cstdint>

namespace game {

// A journal holds at most this many files, of at most kJournalMaxBytes
// together (the rollover's two files are under 2 KB).
constexpr int kJournalMaxFiles = 4;
constexpr unsigned kJournalMaxBytes = 8192;
constexpr unsigned kJournalNoteSize = 40;

// DOS's invalid data, for a journal that is not one (cut short or made by
// hand): it is left as it is.
constexpr int kJournalDamaged = 13;

struct JournalContents {
  const void* bytes = nullptr;
  unsigned n = 0;
};

// A journal or a record as read back: the note and each file's contents
// (pointing into data).
struct JournalRead {
  char note[kJournalNoteSize] = "";
  int count = 0;
  JournalContents files[kJournalMaxFiles];
  std::uint8_t data[kJournalMaxBytes + 512];
};

// Puts the journal in place: `note` (cut to kJournalNoteSize - 1) and the
// contents of `count` files.  The caller holds the files' lock.  0, or the
// DOS error with no journal made.
int journal_write(const char* journal, const char* note, const JournalContents* files, int count);

// True when the journal is there: a change begun and not finished.
bool journal_pending(const char* journal);

// Reads a journal or a record.  0, the DOS error, or kJournalDamaged.
int journal_read(const char* path, JournalRead& out);

// Carries a pending journal out: files[i] gets the journal's i-th contents
// (a file that holds them already is left as it is), then the journal is
// renamed `record`.  The caller holds the files' lock.  0 when done or when
// none was pending; else the error, with *failed the file that failed (the
// journal's own name when it is damaged or cannot be renamed), and the
// journal left for the next try.
int journal_finish(const char* journal, const char* record, const char* const* files, int count, const char** failed);

}  // namespace game
