#include "host/posix/posix_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/posix/unique_fd.h"

namespace host {

using pc::backend::HostError;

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

// A wait for a lock blocks in flock, so the lock is taken the moment its
// holder lets go; a timer of the wait's own, firing a signal whose handler
// does nothing and restarts nothing, ends flock at the deadline.  The timer
// goes on firing every millisecond after the deadline: a first expiry that
// fell just before flock began would otherwise leave it waiting for good.
constexpr std::uint64_t kTimerRepeatNs = 1'000'000;

void on_lock_timer(int) {}

int lock_timer_signal() {
  static const int sig = [] {
    int s = SIGRTMIN;
    struct sigaction sa {};
    sa.sa_handler = on_lock_timer;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: ending flock is its whole point
    sigaction(s, &sa, nullptr);
    return s;
  }();
  return sig;
}

timespec as_timespec(std::uint64_t ns) {
  return timespec{static_cast<time_t>(ns / 1'000'000'000ull), static_cast<long>(ns % 1'000'000'000ull)};
}

// flock(op) for at most `wait_ns`: 0, or the errno (EWOULDBLOCK when the
// time ran out).
int flock_for(int fd, int op, std::uint64_t wait_ns) {
  int sig = lock_timer_signal();
  sigevent ev{};
  ev.sigev_notify = SIGEV_THREAD_ID;  // this thread, which is the one waiting
  ev.sigev_signo = sig;
  // sigev_notify_thread_id's own name, which only _GNU_SOURCE gives.
  ev._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
  timer_t timer;
  // No timer to be had: the caller waits between tries instead.
  if (timer_create(CLOCK_MONOTONIC, &ev, &timer) != 0) return EWOULDBLOCK;
  sigset_t only, before;
  sigemptyset(&only);
  sigaddset(&only, sig);
  pthread_sigmask(SIG_UNBLOCK, &only, &before);
  itimerspec when{};
  when.it_value = as_timespec(wait_ns > 0 ? wait_ns : 1);
  when.it_interval = as_timespec(kTimerRepeatNs);
  timer_settime(timer, 0, &when, nullptr);
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  int err = 0;
  for (;;) {
    if (::flock(fd, op) == 0) break;
    err = errno;
    if (err != EINTR) break;
    // Another signal (the sysop's Ctrl-C, a child ending) is no reason to
    // give up before the time is out.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t spent = static_cast<std::uint64_t>(now.tv_sec - start.tv_sec) * 1'000'000'000ull +
                          static_cast<std::uint64_t>(now.tv_nsec) - static_cast<std::uint64_t>(start.tv_nsec);
    if (spent >= wait_ns) {
      err = EWOULDBLOCK;
      break;
    }
    err = 0;
  }
  timer_delete(timer);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return err;
}

int open_flags(pc::backend::Access access, pc::backend::Create create) {
  int flags = access == pc::backend::Access::kRead    ? O_RDONLY
              : access == pc::backend::Access::kWrite ? O_WRONLY
                                                      : O_RDWR;
  switch (create) {
    case pc::backend::Create::kNo:
      break;
    case pc::backend::Create::kTruncate:
      flags |= O_CREAT | O_TRUNC;
      break;
    case pc::backend::Create::kNew:
      // O_EXCL with O_CREAT never follows a link left under the name.
      flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
      break;
  }
  return flags | O_CLOEXEC | O_NONBLOCK;
}

class PosixFile : public pc::backend::DriveFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {
    struct stat st;
    regular_ = ::fstat(fd_.get(), &st) == 0 && S_ISREG(st.st_mode);
    // A regular file never waits; what is left of the open's non-blocking
    // mode goes, so that it reads and writes as any file does.
    if (regular_) ::fcntl(fd_.get(), F_SETFL, ::fcntl(fd_.get(), F_GETFL) & ~O_NONBLOCK);
  }

  pc::backend::LockResult lock(pc::backend::LockKind kind, std::uint64_t wait_ns) override {
    int op = kind == pc::backend::LockKind::kExclusive ? LOCK_EX : LOCK_SH;
    int err = 0;
    do {
      err = ::flock(fd_.get(), op | LOCK_NB) == 0 ? 0 : errno;
    } while (err == EINTR);
    // Held elsewhere: wait for it in the kernel, when there is time to.
    if (err == EWOULDBLOCK && wait_ns > 0) err = flock_for(fd_.get(), op, wait_ns);
    if (err == 0) return pc::backend::LockResult::kTaken;
    return err == EWOULDBLOCK ? pc::backend::LockResult::kBusy : pc::backend::LockResult::kFailed;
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
        // A full disk (or quota, or the process's file size limit) is a
        // short count; anything else on the first byte (a read-only
        // descriptor) is refused.
        return put > 0 || errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
      }
      put += static_cast<std::size_t>(w);
    }
    return true;
  }

  bool seek(std::int64_t offset, pc::backend::SeekFrom from, std::uint64_t& pos) override {
    int whence = from == pc::backend::SeekFrom::kStart     ? SEEK_SET
                 : from == pc::backend::SeekFrom::kCurrent ? SEEK_CUR
                                                           : SEEK_END;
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
      return HostError::kPathNotFound;
    case ENAMETOOLONG:
      return HostError::kNameTooLong;
    case ELOOP:
      return HostError::kLinkLoop;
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

std::unique_ptr<pc::backend::DriveFile> HostDrive::open(const std::string& path, pc::backend::Access access,
                                                        pc::backend::Create create, HostError& error) {
  int fd = ::open(path.c_str(), open_flags(access, create), 0666);
  if (fd < 0) {
    error = path_error(errno, path);
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd);
}

// The first match in byte order when several names differ only in case, so
// the answer never depends on the directory's order.
std::string HostDrive::find_name(const std::string& folder, const std::string& name) {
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

bool HostDrive::keeps_drive_letters() const { return false; }

HostError HostDrive::remove(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return HostError::kAccessDenied;
  if (::unlink(path.c_str()) != 0) return path_error(errno, path);
  return HostError::kNone;
}

HostError HostDrive::rename(const std::string& from, const std::string& to) {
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
