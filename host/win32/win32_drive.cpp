#include "host/win32/win32_drive.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace host {

using pc::backend::HostError;

namespace {

// The lock byte: past any file the game writes, so taking it blocks no read
// or write of the data.
constexpr DWORD kLockOffsetHigh = 0x40000000;
// A wait for a lock tries again this often (LockFileEx has no time-out of
// its own on a file opened for plain reads and writes).
constexpr DWORD kLockRetryMs = 5;
// SetFileInformationByHandle's class for a rename with flags (Windows 10
// 1607 on), which the toolchain's headers hide behind a wrong version test.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

bool is_folder(const std::wstring& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// The folder a path names its file in ("." for a bare name).
std::wstring parent_of(const std::wstring& path) {
  auto slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : L".";
  if (slash == 0 || (slash == 2 && path[1] == L':')) return path.substr(0, slash + 1);
  return path.substr(0, slash);
}

HostError error_of(DWORD err, const std::wstring& path = {}) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
      return HostError::kFileNotFound;
    case ERROR_INVALID_NAME:
      // A name Windows cannot have (control characters, '?') is a file
      // that is not there, as on a host that takes any name, when its
      // folder is.
      return is_folder(parent_of(path)) ? HostError::kFileNotFound : HostError::kPathNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
      return HostError::kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return HostError::kTooManyOpenFiles;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return HostError::kFileExists;
    case ERROR_NOT_SAME_DEVICE:
      return HostError::kNotSameDevice;
    default:
      return HostError::kAccessDenied;
  }
}

std::wstring join_wide(const std::string& folder, const std::string& name) {
  if (folder.empty()) return wide_of(name);
  char last = folder.back();
  return wide_of(last == '/' || last == '\\' || last == ':' ? folder + name : folder + "\\" + name);
}

bool same_name_but_case(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

class Win32File : public pc::backend::DriveFile {
 public:
  explicit Win32File(HANDLE h) : h_(h) {
    BY_HANDLE_FILE_INFORMATION info;
    regular_ = GetFileType(h_) == FILE_TYPE_DISK && GetFileInformationByHandle(h_, &info) &&
               !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  ~Win32File() override { CloseHandle(h_); }
  Win32File(const Win32File&) = delete;
  Win32File& operator=(const Win32File&) = delete;

  pc::backend::LockResult lock(pc::backend::LockKind kind, std::uint64_t wait_ns) override {
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY |
                  (kind == pc::backend::LockKind::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    ULONGLONG deadline = GetTickCount64() + wait_ns / 1'000'000;
    for (;;) {
      OVERLAPPED at{};
      at.OffsetHigh = kLockOffsetHigh;
      if (LockFileEx(h_, flags, 0, 1, 0, &at)) return pc::backend::LockResult::kTaken;
      DWORD err = GetLastError();
      if (err != ERROR_LOCK_VIOLATION && err != ERROR_IO_PENDING) return pc::backend::LockResult::kFailed;
      if (GetTickCount64() >= deadline) return pc::backend::LockResult::kBusy;
      Sleep(kLockRetryMs);
    }
  }

  bool named_by(const std::string& path) const override {
    HANDLE other = CreateFileW(wide_of(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (other == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION a, b;
    bool same = GetFileInformationByHandle(h_, &a) && GetFileInformationByHandle(other, &b) &&
                a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
                a.nFileIndexLow == b.nFileIndexLow;
    CloseHandle(other);
    return same;
  }

  bool regular() const override { return regular_; }

  bool read(void* buf, std::size_t n, std::size_t& got) override {
    auto* bytes = static_cast<char*>(buf);
    got = 0;
    while (got < n) {
      DWORD r = 0;
      if (!ReadFile(h_, bytes + got, static_cast<DWORD>(n - got), &r, nullptr)) {
        // A pipe whose writer is gone is at its end.
        return GetLastError() == ERROR_BROKEN_PIPE || got > 0;
      }
      if (r == 0) break;
      got += r;
    }
    return true;
  }

  bool write(const void* buf, std::size_t n, std::size_t& put) override {
    const auto* bytes = static_cast<const char*>(buf);
    put = 0;
    while (put < n) {
      DWORD w = 0;
      if (!WriteFile(h_, bytes + put, static_cast<DWORD>(n - put), &w, nullptr)) {
        // A full disk is a short count; anything else on the first byte is
        // refused.
        return put > 0 || GetLastError() == ERROR_DISK_FULL || GetLastError() == ERROR_HANDLE_DISK_FULL;
      }
      if (w == 0) break;
      put += w;
    }
    return true;
  }

  bool seek(std::int64_t offset, pc::backend::SeekFrom from, std::uint64_t& pos) override {
    DWORD method = from == pc::backend::SeekFrom::kStart     ? FILE_BEGIN
                   : from == pc::backend::SeekFrom::kCurrent ? FILE_CURRENT
                                                             : FILE_END;
    LARGE_INTEGER to, now;
    to.QuadPart = offset;
    if (!SetFilePointerEx(h_, to, &now, method)) return false;
    pos = static_cast<std::uint64_t>(now.QuadPart);
    return true;
  }

  bool cut() override { return SetEndOfFile(h_) != 0; }

  // Only a disk file has data to write through (NUL or a pipe has none).
  bool commit() override { return !regular_ || FlushFileBuffers(h_) != 0; }

 private:
  HANDLE h_;
  bool regular_ = false;
};

// The whole path of `path`, from the current folder; `path` itself when it
// has none.
std::wstring full_path(const std::wstring& path) {
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  full.resize(n);
  return full;
}

// Renames `source` over `target` with POSIX semantics: the old file leaves
// the name at once, and whoever has it open keeps reading it.
bool replace_open_target(const std::wstring& source, const std::wstring& target) {
  std::wstring full = full_path(target);
  auto n = static_cast<DWORD>(full.size());
  HANDLE h = CreateFileW(source.c_str(), DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::size_t size = sizeof(FILE_RENAME_INFO) + n * sizeof(wchar_t);
  std::vector<unsigned char> bytes(size, 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(bytes.data());
  info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  info->RootDirectory = nullptr;
  info->FileNameLength = n * sizeof(wchar_t);
  std::memcpy(info->FileName, full.data(), n * sizeof(wchar_t));
  bool done = SetFileInformationByHandle(h, kFileRenameInfoEx, info, static_cast<DWORD>(size)) != 0;
  CloseHandle(h);
  return done;
}

// Where a replacement that must move the old file aside first keeps the new
// one meanwhile, and where the old one goes: names of the target's own, so
// that whoever opens the target next can finish a replacement that was cut
// short between the two moves.
std::wstring pending_name(const std::wstring& target) { return target + L".new"; }
std::wstring set_aside_name(const std::wstring& target, unsigned n) {
  return target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(n) + L".old";
}

// A replacement cut short between moving the old file aside and giving the
// new one its name (a node ended by TerminateProcess then) left the name
// free and the new file, whole and on the disk, under its pending name: it
// takes the name now.  Another node doing the same meanwhile wins or loses
// the one move, and either way the name is the new file's.
void finish_pending_replacement(const std::wstring& target) {
  MoveFileExW(pending_name(target).c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
}

// The old files set aside by replacements that a kill stopped before their
// removal.  Whoever still has one open reads on: it goes when they close it.
void remove_set_aside(const std::wstring& target) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((target + L".*.old").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  auto end = target.find_last_of(L"\\/:");
  std::wstring folder = end == std::wstring::npos ? std::wstring() : target.substr(0, end + 1);
  do {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((folder + entry.cFileName).c_str());
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

// Replaces a target that others hold open where no rename can do it in one
// step (wine, FAT): ReplaceFile would move the old file aside and then the
// new one in, with the name free between the two, so that a node opening it
// then found no file (and made an empty one), and a node ended then left
// none.  Here the new file first takes the pending name, so that at every
// moment one whole file is either under the name or waiting to take it.
DWORD replace_in_steps(const std::wstring& source, const std::wstring& target) {
  std::wstring pending = pending_name(target);
  if (!MoveFileExW(source.c_str(), pending.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return GetLastError();
  static unsigned replacements = 0;
  std::wstring aside;
  for (int attempt = 0;; attempt++) {
    aside = set_aside_name(target, ++replacements);
    if (MoveFileExW(target.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) break;
    DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND) {
      // Gone already (an open finished an earlier replacement cut short, or
      // none was there): the new file only needs the name.
      aside.clear();
      break;
    }
    if ((err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS) && attempt < 8) continue;
    // Nothing has changed: the new file goes back where it was.
    MoveFileExW(pending.c_str(), source.c_str(), MOVEFILE_REPLACE_EXISTING);
    return err;
  }
  if (!MoveFileExW(pending.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
    DWORD err = GetLastError();
    // Unless an open of the name finished the move meanwhile, the old file
    // takes its name back rather than leave it empty.
    bool finished = GetFileAttributesW(pending.c_str()) == INVALID_FILE_ATTRIBUTES &&
                    GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!finished) {
      if (!aside.empty()) MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
      return err;
    }
  }
  remove_set_aside(target);
  return ERROR_SUCCESS;
}

}  // namespace

std::wstring wide_of(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string utf8_of(const std::wstring& wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::unique_ptr<pc::backend::DriveFile> HostDrive::open(const std::string& path, pc::backend::Access access,
                                                        pc::backend::Create create, HostError& error) {
  DWORD want = access == pc::backend::Access::kRead    ? GENERIC_READ
               : access == pc::backend::Access::kWrite ? GENERIC_WRITE
                                                       : GENERIC_READ | GENERIC_WRITE;
  DWORD how = create == pc::backend::Create::kNo         ? OPEN_EXISTING
              : create == pc::backend::Create::kTruncate ? CREATE_ALWAYS
                                                         : CREATE_NEW;
  std::wstring name = wide_of(path);
  DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND) {
    // Before a create makes the name anew.
    finish_pending_replacement(name);
    attributes = GetFileAttributesW(name.c_str());
  }
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    // A folder opens for reading only, as on POSIX, and is no regular file
    // (what DOS's callers look at before they read).
    if (access != pc::backend::Access::kRead || create != pc::backend::Create::kNo) {
      error = HostError::kAccessDenied;
      return nullptr;
    }
    flags = FILE_FLAG_BACKUP_SEMANTICS;
  }
  HANDLE h = CreateFileW(name.c_str(), want, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, how,
                         flags, nullptr);
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
    // Moved aside by a replacement after the look above: the new file is
    // under its pending name until the move ends.
    finish_pending_replacement(name);
    h = CreateFileW(name.c_str(), want, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, how, flags,
                    nullptr);
  }
  if (h == INVALID_HANDLE_VALUE) {
    error = error_of(GetLastError(), name);
    return nullptr;
  }
  return std::make_unique<Win32File>(h);
}

// Windows' own names match but for case already; the folder's entry is
// looked up only to give back its own spelling, the first in byte order.
std::string HostDrive::find_name(const std::string& folder, const std::string& name) {
  std::wstring wanted = wide_of(name);
  if (name.find_first_of("*?") != std::string::npos) return {};
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(join_wide(folder, "*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return {};
  std::wstring best;
  bool exact = false;
  do {
    std::wstring got = entry.cFileName;
    if (got == wanted) exact = true;
    if (!same_name_but_case(got, wanted)) continue;
    if (best.empty() || got < best) best = got;
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  if (exact) return name;
  return utf8_of(best);
}

bool HostDrive::keeps_drive_letters() const { return true; }

HostError HostDrive::remove(const std::string& path) {
  std::wstring name = wide_of(path);
  DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return HostError::kAccessDenied;
  if (!DeleteFileW(name.c_str())) return error_of(GetLastError());
  return HostError::kNone;
}

HostError HostDrive::rename(const std::string& from, const std::string& to) {
  std::wstring source = wide_of(from), target = wide_of(to);
  if (GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES) return error_of(GetLastError());
  DWORD target_attributes = GetFileAttributesW(target.c_str());
  if (target_attributes != INVALID_FILE_ATTRIBUTES && (target_attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return HostError::kAccessDenied;
  }
  // The new name is on the disk when MoveFileEx returns.
  if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return HostError::kNone;
  }
  DWORD err = GetLastError();
  // A target that another node (or this one, holding its lock) has open
  // cannot be replaced so.  The rename that POSIX does, the open file
  // staying whole to its holders, can (Windows 10 on NTFS); where that is
  // not to be had (wine, FAT), the old file is moved aside for its holders
  // and the new one given the name.
  if (err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION) {
    if (replace_open_target(source, target)) return HostError::kNone;
    err = replace_in_steps(source, target);
    if (err == ERROR_SUCCESS) return HostError::kNone;
  }
  return error_of(err);
}

}  // namespace host
