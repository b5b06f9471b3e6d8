// Locked opens, whole-record reads and appends, and replacement through a
// temporary file for the game's shared data files.
#include "game/shared_file.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "door/sysop_log.h"
#include "pc/pc.h"

namespace game {

using namespace door;

namespace {

// DOS's write fault, which pc::dos_error does not name: reported when a
// write came up short (disk full).
constexpr int kDosWriteFault = 29;

bool is_control(std::uint8_t c) { return c < ' ' || c == 127; }

}  // namespace

int shared_file_lock(const char* path, int* handle) {
  return pc::dos_open(path, pc::open_mode::kReadWrite | pc::open_mode::kDenyAll, handle);
}

int shared_file_open_append(const char* path, unsigned record_size, int* handle) {
  // Another node may create the file between our failed open and our
  // create, which is just as good: the next open finds it.
  for (int attempt = 0; attempt < 3; attempt++) {
    int err = shared_file_lock(path, handle);
    if (err == 0) {
      long size = 0;
      err = pc::dos_seek(*handle, 0, pc::seek_from::kEnd, &size);
      if (err == 0 && record_size > 0 && size % static_cast<long>(record_size) != 0)
        err = pc::dos_seek(*handle, size - size % static_cast<long>(record_size), pc::seek_from::kStart, nullptr);
      if (err != 0) pc::dos_close(*handle);
      return err;
    }
    if (err != pc::dos_error::kFileNotFound) return err;
    // Created empty and closed again: the record is written only under the
    // lock, so it cannot land on top of another node's first record.
    int created = -1;
    err = pc::dos_creat_new(path, &created);
    if (err == 0) {
      pc::dos_close(created);
    } else if (err != pc::dos_error::kFileExists) {
      return err;
    }
  }
  return pc::dos_error::kFileNotFound;
}

int shared_file_append(const char* path, const void* record, unsigned record_size) {
  int handle = -1;
  int err = shared_file_open_append(path, record_size, &handle);
  if (err != 0) return err;
  err = shared_file_write(handle, record, record_size);
  pc::dos_close(handle);
  return err;
}

int shared_file_write(int handle, const void* bytes, unsigned n) {
  unsigned put = 0;
  int err = pc::dos_write(handle, bytes, n, &put);
  if (err != 0) return err;
  return put == n ? 0 : kDosWriteFault;
}

int shared_file_read_records(int handle, std::uint8_t* buf, unsigned record_size, int max_records) {
  if (max_records <= 0 || record_size == 0) return 0;
  // One read for them all: a DOS call a record is a system call a record,
  // and these reads are made under the file's lock.
  unsigned got = 0;
  if (pc::dos_read(handle, buf, record_size * static_cast<unsigned>(max_records), &got) != 0) return 0;
  return static_cast<int>(got / record_size);
}

void shared_file_temp_path(const char* path, char* out, unsigned out_size) {
  if (out_size == 0) return;
  std::size_t len = std::strlen(path);
  if (len + 2 > out_size) len = out_size - 2;
  std::memcpy(out, path, len);
  out[len] = '$';
  out[len + 1] = '\0';
}

// Read with sharing allowed: the caller may hold the file's lock, and a BBS
// may be showing it.
bool shared_file_holds(const char* path, const void* bytes, unsigned n) {
  int handle = -1;
  if (pc::dos_open(path, pc::open_mode::kRead | pc::open_mode::kDenyNone, &handle) != 0) return false;
  const auto* want = static_cast<const std::uint8_t*>(bytes);
  std::uint8_t block[4096];
  unsigned at = 0;
  bool same = true;
  while (same) {
    unsigned got = 0;
    if (pc::dos_read(handle, block, sizeof block, &got) != 0) {
      same = false;
      break;
    }
    if (got == 0) break;
    same = got <= n - at && std::memcmp(block, want + at, got) == 0;
    at += got;
  }
  pc::dos_close(handle);
  return same && at == n;
}

int shared_file_prepare(const char* path, const void* bytes, unsigned n) {
  char temp[128];
  shared_file_temp_path(path, temp, sizeof temp);
  // The temporary is made new, never opened through whatever is under its
  // name: a leftover of a crash, or a link someone put there, is removed
  // first (the link itself, not what it points to).  The rewrites of a file
  // hold its lock, so no other node makes the same temporary meanwhile.
  int handle = -1;
  int err = pc::dos_error::kFileExists;
  for (int attempt = 0; attempt < 3 && err == pc::dos_error::kFileExists; attempt++) {
    pc::dos_remove(temp);
    err = pc::dos_creat_new(temp, &handle);
  }
  if (err != 0) return err;
  err = shared_file_write(handle, bytes, n);
  // On the disk before it takes the name, so a power loss never leaves the
  // name on an empty file.
  if (err == 0) err = pc::dos_commit(handle);
  int close_err = pc::dos_close(handle);
  if (err == 0) err = close_err;
  if (err != 0) pc::dos_remove(temp);
  return err;
}

int shared_file_put_prepared(const char* path) {
  char temp[128];
  shared_file_temp_path(path, temp, sizeof temp);
  int err = pc::dos_rename(temp, path);
  if (err != 0) pc::dos_remove(temp);
  return err;
}

void shared_file_drop_prepared(const char* path) {
  char temp[128];
  shared_file_temp_path(path, temp, sizeof temp);
  pc::dos_remove(temp);
}

int shared_file_replace(const char* path, const void* bytes, unsigned n) {
  // Already so: nothing is written, and the nodes waiting for the lock are
  // not held up by the syncs of a rewrite that changes nothing (most games
  // end below the top list and leave it, and so the bulletins, as they are).
  if (shared_file_holds(path, bytes, n)) return 0;
  int err = shared_file_prepare(path, bytes, n);
  return err != 0 ? err : shared_file_put_prepared(path);
}

// A name stored by an older program may hold control characters; read or
// written, it loses them, so no escape sequence in a record reaches another
// caller's screen or a bulletin.
void unpack_text(const std::uint8_t* in, unsigned field, char* out) {
  unsigned at = 0;
  for (unsigned i = 0; i < field && in[i] != 0; i++) {
    if (!is_control(in[i])) out[at++] = static_cast<char>(in[i]);
  }
  out[at] = '\0';
}

void pack_text(const char* text, unsigned field, std::uint8_t* out) {
  std::memset(out, 0, field);
  unsigned at = 0;
  for (unsigned i = 0; at + 1 < field && text[i] != '\0'; i++) {
    auto c = static_cast<std::uint8_t>(text[i]);
    if (!is_control(c)) out[at++] = c;
  }
}

// DOS's one code may stand for several causes on the host (function 59h
// tells them apart), when the last failure was this one.
const char* dos_cause_text(int err) {
  int reason = pc::dos_reason::kNone;
  if (err == 0 || pc::dos_extended_error(&reason) != err) return nullptr;
  switch (reason) {
    case pc::dos_reason::kNotRegular:
      return "not a regular file (a device, a FIFO or a folder)";
    case pc::dos_reason::kNameTooLong:
      return "the path is too long";
    case pc::dos_reason::kLinkLoop:
      return "its symbolic links lead round in a circle";
    default:
      return nullptr;
  }
}

const char* shared_file_error_text(int err) {
  if (const char* cause = dos_cause_text(err)) return cause;
  switch (err) {
    case pc::dos_error::kSharingViolation:
      return "another node held it too long";
    case pc::dos_error::kAccessDenied:
      return "access denied";
    case kDosWriteFault:
      return "the disk is full";
    case pc::dos_error::kPathNotFound:
      return "its folder is missing";
    case pc::dos_error::kFileNotFound:
      return "it is missing";
    default:
      return nullptr;
  }
}

std::string shared_file_reason(int err) {
  if (const char* text = shared_file_error_text(err)) return text;
  return "DOS error " + std::to_string(err);
}

void shared_file_report_lost(const char* path, int err, const char* record) {
  // Whatever the path's length, one whole line: a long path is cut.
  std::string text = pc::log_text(record, 300) + " could not be written to " + pc::log_text(path) + ": " +
                     shared_file_reason(err);
  door_tell_sysop(text.c_str());
}

}  // namespace game
