// The configuration file on Windows: opened for writing without emptying it
// first (OPEN_ALWAYS), so the old record stays until the new one is over it.
#include "setup/config_file.h"

#include <windows.h>

bool read_config_file(const char* name, std::uint8_t* buf, std::size_t n) {
  HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::size_t got = 0;
  while (got < n) {
    DWORD r = 0;
    if (!ReadFile(h, buf + got, static_cast<DWORD>(n - got), &r, nullptr) || r == 0) break;
    got += r;
  }
  CloseHandle(h);
  return true;
}

int write_config_file(const char* name, const std::uint8_t* buf, std::size_t n) {
  HANDLE h = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < n) {
    DWORD w = 0;
    ok = WriteFile(h, buf + done, static_cast<DWORD>(n - done), &w, nullptr) && w > 0;
    done += w;
  }
  // Only a disk file has an end to set (NUL or a COM port has none).
  if (ok && GetFileType(h) == FILE_TYPE_DISK) ok = SetEndOfFile(h) != 0;
  if (ok) ok = GetFileType(h) != FILE_TYPE_DISK || FlushFileBuffers(h) != 0;
  if (!CloseHandle(h)) ok = false;
  return ok ? 0 : 2;
}
