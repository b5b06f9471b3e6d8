// The game's data files as several nodes of one BBS share them.
//
// Every node runs its own copy of the game in the same folder, so the player
// and score files are read and changed by whoever finishes a game first.  An
// operation holds the file's exclusive lock (DOS deny-all sharing) from its
// first read to its last write.  A file that is rewritten is never truncated
// in place: the new contents go to a temporary file beside it, which is then
// renamed over the old one while the lock is still held, so a crash leaves
// either the old file or the new one and a node that waited for the lock
// works on the new one (DOS re-opens a name that was renamed over during the
// wait).  Appends go to the last whole-record boundary, so a torn record left
// by an earlier crash is overwritten rather than shifting every later record.
#pragma once

#include <cstdint>
#include <string>

namespace game {

// A record's text field: up to its NUL or the end of the field, and back,
// cut to leave room for the NUL and zero-filled to the field's end.  Control
// characters (below 32, and 127) are dropped both ways.
void unpack_text(const std::uint8_t* in, unsigned field, char* out);
void pack_text(const char* text, unsigned field, std::uint8_t* out);

// Opens an existing file with the exclusive lock.  Returns 0 or the DOS
// error (pc::dos_error::kFileNotFound when the file does not exist).
int shared_file_lock(const char* path, int* handle);

// Opens the file with the exclusive lock, creating it empty when it is
// missing, and positions at the end of its last whole record.  Returns 0 or
// the DOS error.
int shared_file_open_append(const char* path, unsigned record_size, int* handle);

// Appends one record of record_size bytes under the lock (creating the
// file when it is missing) and closes the file.  Returns 0 or the DOS error.
int shared_file_append(const char* path, const void* record, unsigned record_size);

// Writes n bytes at the current position; 0 only when all were written.
int shared_file_write(int handle, const void* bytes, unsigned n);

// Reads whole records of record_size bytes into buf, at most max_records,
// from the current position.  Returns the number read; a short trailing
// record is not counted.
int shared_file_read_records(int handle, std::uint8_t* buf, unsigned record_size, int max_records);

// The temporary name beside path: path with "$" appended.
void shared_file_temp_path(const char* path, char* out, unsigned out_size);

// Replaces path's contents with n bytes: writes them to the temporary file
// and renames it over path.  A file that already holds exactly those bytes
// is left as it is (its date too).  The caller holds path's lock, when it
// has one, and closes it only after this returns.  Returns 0 or the DOS
// error; on failure path is left as it was.
int shared_file_replace(const char* path, const void* bytes, unsigned n);

// The two halves of a replacement, for a change of several files that is
// to fail before any of them changes: prepare writes the new contents to
// path's temporary (made new, synced; removed again on failure), and
// put_prepared renames it over path (the temporary is removed when that
// fails).  drop_prepared removes a temporary that is not to be put.
int shared_file_prepare(const char* path, const void* bytes, unsigned n);
int shared_file_put_prepared(const char* path);
void shared_file_drop_prepared(const char* path);

// True when the file under path holds exactly these n bytes.  It is read
// with sharing allowed (no lock is taken or waited for).
bool shared_file_holds(const char* path, const void* bytes, unsigned n);

// The host's cause behind DOS error `err` ("the path is too long" where
// DOS says "path not found"), when the last failed call gave it; nullptr
// when there is none to tell.
const char* dos_cause_text(int err);

// What a DOS error on a shared file means, for the sysop's log ("another
// node held it too long"), with the host's cause when the last failure was
// this one ("the path is too long"); nullptr for an error with no words of
// its own.
const char* shared_file_error_text(int err);
// The same, or "DOS error N" for one with no words.
std::string shared_file_reason(int err);

// Tells the sysop, in the host's log (its standard error), that a record
// could not be written:
// "tavro: <record> could not be written to <path>: <reason>".  record says
// what was lost ("the score of JOHN SMITH on 12/22/26, $1234"), so that it
// can be put back by hand.
void shared_file_report_lost(const char* path, int err, const char* record);

}  // namespace game
