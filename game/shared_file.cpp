// Locked opens, whole-record reads and appends, and replacement through a
// temporary file for the game's shared data files.
#include "game/shared_file.h"

#include <cstring>

#include "pc/pc.h"

namespace {

constexpr int kDosWriteFault = 29;  // reported when a write came up short (disk full)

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
        err = pc::dos_seek(*handle, size - size % static_cast<long>(record_size), pc::seek_from::kStart,
                           nullptr);
      if (err != 0) pc::dos_close(*handle);
      return err;
    }
    if (err != kDosFileNotFound) return err;
    // Created empty and closed again: the record is written only under the
    // lock, so it cannot land on top of another node's first record.
    int created = -1;
    err = pc::dos_creat_new(path, &created);
    if (err == 0) {
      pc::dos_close(created);
    } else if (err != kDosFileExists) {
      return err;
    }
  }
  return kDosFileNotFound;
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
  int n = 0;
  while (n < max_records) {
    unsigned got = 0;
    if (pc::dos_read(handle, buf + static_cast<std::size_t>(n) * record_size, record_size, &got) != 0 ||
        got < record_size)
      break;
    n++;
  }
  return n;
}

void shared_file_temp_path(const char* path, char* out, unsigned out_size) {
  if (out_size == 0) return;
  std::size_t len = std::strlen(path);
  if (len + 2 > out_size) len = out_size - 2;
  std::memcpy(out, path, len);
  out[len] = '$';
  out[len + 1] = '\0';
}

int shared_file_replace(const char* path, const void* bytes, unsigned n) {
  char temp[128];
  shared_file_temp_path(path, temp, sizeof temp);
  int handle = -1;
  int err = pc::dos_creat(temp, &handle);
  if (err != 0) return err;
  err = shared_file_write(handle, bytes, n);
  int close_err = pc::dos_close(handle);
  if (err == 0) err = close_err;
  if (err == 0) err = pc::dos_rename(temp, path);
  if (err != 0) pc::dos_remove(temp);
  return err;
}

void unpack_text(const std::uint8_t* in, unsigned field, char* out) {
  unsigned i = 0;
  for (; i < field && in[i] != 0; i++) out[i] = static_cast<char>(in[i]);
  out[i] = '\0';
}

void pack_text(const char* text, unsigned field, std::uint8_t* out) {
  std::memset(out, 0, field);
  for (unsigned i = 0; i + 1 < field && text[i] != '\0'; i++) out[i] = static_cast<std::uint8_t>(text[i]);
}
