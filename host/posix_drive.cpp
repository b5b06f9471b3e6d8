#include "host/posix_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/unique_fd.h"

namespace host {

using pc::host::HostError;

namespace {

std::string parent_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

int open_flags(pc::host::Access access, pc::host::Create create) {
  int flags = access == pc::host::Access::kRead    ? O_RDONLY
              : access == pc::host::Access::kWrite ? O_WRONLY
                                                   : O_RDWR;
  switch (create) {
    case pc::host::Create::kNo:
      break;
    case pc::host::Create::kTruncate:
      flags |= O_CREAT | O_TRUNC;
      break;
    case pc::host::Create::kNew:
      // O_EXCL with O_CREAT never follows a link left under the name.
      flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
      break;
  }
  return flags | O_CLOEXEC | O_NONBLOCK;
}

class PosixFile : public pc::host::DriveFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {
    struct stat st;
    regular_ = ::fstat(fd_.get(), &st) == 0 && S_ISREG(st.st_mode);
    // A regular file never waits; what is left of the open's non-blocking
    // mode goes, so that it reads and writes as any file does.
    if (regular_) ::fcntl(fd_.get(), F_SETFL, ::fcntl(fd_.get(), F_GETFL) & ~O_NONBLOCK);
  }

  pc::host::LockResult lock(pc::host::LockKind kind, std::uint64_t) override {
    // Tries once, whatever the wait allowed: the caller waits between tries.
    int op = (kind == pc::host::LockKind::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    for (;;) {
      if (::flock(fd_.get(), op) == 0) return pc::host::LockResult::kTaken;
      if (errno == EINTR) continue;
      return errno == EWOULDBLOCK ? pc::host::LockResult::kBusy : pc::host::LockResult::kFailed;
    }
  }

  bool named_by(const std::string& path) const override {
    struct stat open_st, path_st;
    if (::fstat(fd_.get(), &open_st) != 0 || ::stat(path.c_str(), &path_st) != 0) return false;
    return open_st.st_dev == path_st.st_dev && open_st.st_ino == path_st.st_ino;
  }

  bool regular() const override { return regular_; }

  bool read(void* buf, std::size_t n, std::size_t& got) override {
    auto* bytes = static_cast<char*>(buf);
    got = 0;
    while (got < n) {
      ssize_t r = ::read(fd_.get(), bytes + got, n - got);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return got > 0;
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    return true;
  }

  bool write(const void* buf, std::size_t n, std::size_t& put) override {
    const auto* bytes = static_cast<const char*>(buf);
    put = 0;
    while (put < n) {
      ssize_t w = ::write(fd_.get(), bytes + put, n - put);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        // A full disk is a short count; anything else on the first byte (a
        // read-only descriptor) is refused.
        return put > 0 || errno == ENOSPC;
      }
      put += static_cast<std::size_t>(w);
    }
    return true;
  }

  bool seek(std::int64_t offset, pc::host::SeekFrom from, std::uint64_t& pos) override {
    int whence = from == pc::host::SeekFrom::kStart ? SEEK_SET : from == pc::host::SeekFrom::kCurrent ? SEEK_CUR : SEEK_END;
    off_t p = ::lseek(fd_.get(), static_cast<off_t>(offset), whence);
    if (p < 0) return false;
    pos = static_cast<std::uint64_t>(p);
    return true;
  }

  bool cut() override {
    off_t here = ::lseek(fd_.get(), 0, SEEK_CUR);
    return here >= 0 && ::ftruncate(fd_.get(), here) == 0;
  }

  bool commit() override { return ::fsync(fd_.get()) == 0 || errno == EINVAL; }

 private:
  UniqueFd fd_;
  bool regular_ = false;
};

}  // namespace

std::string join_path(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool is_folder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

HostError path_error(int err, const std::string& path) {
  switch (err) {
    case ENOENT:
      // DOS tells a missing file from a missing folder on the way to it.
      return is_folder(parent_of(path)) ? HostError::kFileNotFound : HostError::kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return HostError::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return HostError::kTooManyOpenFiles;
    case EEXIST:
      return HostError::kFileExists;
    case EXDEV:
      return HostError::kNotSameDevice;
    default:
      return HostError::kAccessDenied;
  }
}

std::unique_ptr<pc::host::DriveFile> PosixDrive::open(const std::string& path, pc::host::Access access,
                                                      pc::host::Create create, HostError& error) {
  int fd = ::open(path.c_str(), open_flags(access, create), 0666);
  if (fd < 0) {
    error = path_error(errno, path);
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd);
}

// The first match in byte order when several names differ only in case, so
// the answer never depends on the directory's order.
std::string PosixDrive::find_name(const std::string& folder, const std::string& name) {
  struct stat st;
  if (::lstat(join_path(folder, name).c_str(), &st) == 0) return name;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return {};
  std::string best;
  while (dirent* e = ::readdir(dir)) {
    if (::strcasecmp(e->d_name, name.c_str()) != 0) continue;
    if (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
  }
  ::closedir(dir);
  return best;
}

HostError PosixDrive::remove(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return HostError::kAccessDenied;
  if (::unlink(path.c_str()) != 0) return path_error(errno, path);
  return HostError::kNone;
}

HostError PosixDrive::rename(const std::string& from, const std::string& to) {
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return path_error(errno, from);
  if (::rename(from.c_str(), to.c_str()) != 0) {
    int err = errno;
    if (err == EEXIST || err == ENOTEMPTY || err == EISDIR) return HostError::kAccessDenied;
    return path_error(err, to);
  }
  // The new name is on the disk before the caller goes on, so a power loss
  // leaves the old file or the new one under it.
  sync_folder(parent_of(to));
  if (parent_of(from) != parent_of(to)) sync_folder(parent_of(from));
  return HostError::kNone;
}

}  // namespace host
