// The journal's layout: "TAVROJNL", the note's length (1 byte) and bytes,
// the number of files (1 byte), and for each its length (4 bytes,
// little-endian) and contents.
#include "game/file_journal.h"

#include <cstring>

#include "game/shared_file.h"
#include "pc/pc.h"

namespace game {

namespace {

constexpr char kMagic[] = "TAVROJNL";
// Leaves out the literal's closing NUL, so the mark takes 8 bytes in the file.
constexpr unsigned kMagicSize = sizeof kMagic - 1;

}  // namespace

int journal_write(const char* journal, const char* note, const JournalContents* files, int count) {
  // The 512 bytes beyond kJournalMaxBytes hold the layout's own bytes, at most 8 + 1 + 39 + 1 + 4
  // * 4 = 65. Being static, the buffer serves one call at a time.
  static std::uint8_t out[sizeof JournalRead::data];  // kept off the stack
  if (count < 0 || count > kJournalMaxFiles) return pc::dos_error::kInvalidFunction;
  unsigned at = 0;
  std::memcpy(out, kMagic, kMagicSize);
  at += kMagicSize;
  std::size_t note_len = std::strlen(note);
  // Cut to 39, as journal_read refuses a note length of 40 or more.
  if (note_len > kJournalNoteSize - 1) note_len = kJournalNoteSize - 1;
  out[at++] = static_cast<std::uint8_t>(note_len);
  std::memcpy(out + at, note, note_len);
  at += static_cast<unsigned>(note_len);
  out[at++] = static_cast<std::uint8_t>(count);
  unsigned total = 0;
  for (int i = 0; i < count; i++) {
    total += files[i].n;
    if (total > kJournalMaxBytes) return pc::dos_error::kInvalidFunction;
    // Lowest byte first: a length of 300 is stored as 44, 1, 0, 0.
    for (int b = 0; b < 4; b++) out[at++] = static_cast<std::uint8_t>(files[i].n >> (8 * b));
    if (files[i].n) std::memcpy(out + at, files[i].bytes, files[i].n);
    at += files[i].n;
  }
  return shared_file_replace(journal, out, at);
}

bool journal_pending(const char* journal) {
  int handle = -1;
  if (pc::dos_open(journal, pc::open_mode::kRead | pc::open_mode::kDenyNone, &handle) != 0) return false;
  pc::dos_close(handle);
  return true;
}

// The entries of out.files point into out.data, so they last only as long as `out`, and a copied
// JournalRead would still point into the first one.
int journal_read(const char* path, JournalRead& out) {
  out = JournalRead{};
  int handle = -1;
  if (int err = pc::dos_open(path, pc::open_mode::kRead | pc::open_mode::kDenyNone, &handle); err != 0) return err;
  unsigned length = 0;
  bool whole = false;
  for (;;) {
    unsigned got = 0;
    if (pc::dos_read(handle, out.data + length, sizeof out.data - length, &got) != 0) break;
    // Only a read of zero bytes proves the end was reached; after a read error `whole` stays false
    // and the journal counts as damaged.
    if (got == 0) {
      whole = true;
      break;
    }
    length += got;
    // Stops before a read of zero bytes is asked for, which would look like the end of the file.
    if (length == sizeof out.data) break;  // longer than any journal
  }
  pc::dos_close(handle);
  if (!whole) return kJournalDamaged;

  unsigned at = 0;
  // Each check comes before `at` advances, so `at` never passes `length` and the unsigned
  // difference cannot wrap.
  auto left = [&] { return length - at; };
  if (left() < kMagicSize + 1 || std::memcmp(out.data, kMagic, kMagicSize) != 0) return kJournalDamaged;
  at += kMagicSize;
  unsigned note_len = out.data[at++];
  // The extra byte is the file count that follows the note.
  if (note_len >= kJournalNoteSize || left() < note_len + 1) return kJournalDamaged;
  std::memcpy(out.note, out.data + at, note_len);
  out.note[note_len] = '\0';
  at += note_len;
  int count = out.data[at++];
  if (count > kJournalMaxFiles) return kJournalDamaged;
  for (int i = 0; i < count; i++) {
    if (left() < 4) return kJournalDamaged;
    unsigned n = 0;
    for (int b = 0; b < 4; b++) n |= static_cast<unsigned>(out.data[at++]) << (8 * b);
    if (left() < n) return kJournalDamaged;
    out.files[i].bytes = out.data + at;
    out.files[i].n = n;
    at += n;
  }
  if (left() != 0) return kJournalDamaged;
  out.count = count;
  return 0;
}

int journal_finish(const char* journal, const char* record, const char* const* files, int count,
                   const char** failed) {
  static JournalRead pending;  // 8 KB: kept off the stack
  *failed = journal;
  int err = journal_read(journal, pending);
  if (err == pc::dos_error::kFileNotFound) return 0;
  if (err != 0) return err;
  // Contents are matched to names by position alone, so a differing count is refused before any
  // file is replaced.
  if (pending.count != count) return kJournalDamaged;
  for (int i = 0; i < count; i++) {
    *failed = files[i];
    err = shared_file_replace(files[i], pending.files[i].bytes, pending.files[i].n);
    if (err != 0) return err;
  }
  *failed = journal;
  // Renamed last: until then a run cut short can be repeated from the first file with the same
  // contents.
  return pc::dos_rename(journal, record);
}

}  // namespace game
