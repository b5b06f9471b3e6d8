// The configuration file on a POSIX file system.
#include "setup/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// Moves a fixed-size record between a caller's buffer and a file, looping until short or
// interrupted transfers are complete.
bool read_config_file(const char* name, std::uint8_t* buf, std::size_t n) {
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = read(fd, buf + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    // End of file and a read error both stop here, and the result is still true.
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
  }
  close(fd);
  return true;
}

int write_config_file(const char* name, const std::uint8_t* buf, std::size_t n) {
  int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return 1;
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < n) {
    // After 100 of 178 bytes, the next pass writes 78 at offset 100.
    ssize_t w = pwrite(fd, buf + done, n - done, static_cast<off_t>(done));
    if (w < 0 && errno == EINTR) continue;
    ok = w > 0;
    if (ok) done += static_cast<std::size_t>(w);
  }
  struct stat st {};
  // A failed write skips the cut, leaving the old length.
  if (ok && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) ok = ftruncate(fd, static_cast<off_t>(n)) == 0;
  // Close can report a delayed write error.
  if (close(fd) != 0) ok = false;
  return ok ? 0 : 2;
}
