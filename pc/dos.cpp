// DOS (INT 21h) on a Unix file system, and the runtime's exit, environment
// and calendar time.  See dos.h for where it differs from the real thing.
#include "pc/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "pc/machine.h"

extern char** environ;

namespace pc {

namespace {

// The open mode in AL of function 3Dh.
namespace mode {
constexpr unsigned kAccessMask = 0x07;    // bits 0-2: read, write, read/write
constexpr unsigned kSharingMask = 0x70;   // bits 4-6: compatibility, deny all/write/read/none
constexpr unsigned kCompatibility = 0x00; // no sharing stated: the old FCB-era mode
}  // namespace mode

// The standard handles every program starts with.
namespace std_handle {
constexpr std::uint16_t kInput = 0;   // CON
constexpr std::uint16_t kOutput = 1;  // CON
constexpr std::uint16_t kError = 2;   // CON
}  // namespace std_handle

// Function 4Bh's subfunctions (AL) and its errors beyond the file ones.
namespace exec {
constexpr std::uint8_t kLoadAndExecute = 0x00;
constexpr std::uint16_t kNoMemory = 8;    // the program could not be started
constexpr std::uint16_t kBadFormat = 11;  // not a program the host can run
constexpr std::size_t kTailMax = 127;     // count byte's limit of the command tail
constexpr int kFallbackMaxFd = 1024;      // descriptors closed when close_range cannot
}  // namespace exec

// A descriptor owned while an open is under way, so that a Ctrl-Break taken
// during a lock wait (which unwinds) leaks nothing.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

void succeed(Regs& r, std::uint16_t ax) {
  r.carry = false;
  r.ax = ax;
}

void fail(Regs& r, std::uint16_t code) {
  r.carry = true;
  r.ax = code;
}

bool is_folder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string parent_of(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// What DOS would have answered for a failed call on `path`.
std::uint16_t path_error(int err, const std::string& path) {
  switch (err) {
    case ENOENT:
      // DOS tells a missing file from a missing folder on the way to it.
      return is_folder(parent_of(path)) ? dos_error::kFileNotFound : dos_error::kPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return dos_error::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos_error::kTooManyOpenFiles;
    case EEXIST:
      return dos_error::kFileExists;
    case EXDEV:
      return dos_error::kNotSameDevice;
    default:
      return dos_error::kAccessDenied;
  }
}

// The advisory lock a sharing mode stands for; 0 for none.  Deny-read keeps
// everyone else out, as only deny-all could on a Unix lock.
int lock_for(unsigned sharing) {
  if (sharing == open_mode::kDenyAll || sharing == open_mode::kDenyRead) return LOCK_EX;
  if (sharing == open_mode::kDenyWrite) return LOCK_SH;
  return 0;
}

// True when `path` still names the file open on `fd`.
bool names_same_file(int fd, const std::string& path) {
  struct stat open_st, path_st;
  if (::fstat(fd, &open_st) != 0 || ::stat(path.c_str(), &path_st) != 0) return false;
  return open_st.st_dev == path_st.st_dev && open_st.st_ino == path_st.st_ino;
}

void sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The entry of `folder` whose name equals `name` but for case; the first in
// byte order when several do, so the answer never depends on the directory's
// order.  Empty when there is none.
std::string match_case_insensitive(const std::string& folder, const std::string& name) {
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


// The words of a DOS command tail (count byte, text, CR), split at blanks.
std::vector<std::string> tail_words(const std::uint8_t* tail) {
  std::vector<std::string> words;
  if (!tail) return words;
  std::size_t n = std::min<std::size_t>(tail[0], exec::kTailMax);
  std::string word;
  for (std::size_t i = 1; i <= n && tail[i] != '\r'; ++i) {
    char c = static_cast<char>(tail[i]);
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// Sets `fd` as the terminal's foreground process group, with SIGTTOU held
// off: a process outside the foreground asking would otherwise be stopped.
// Async-signal-safe: the child of a fork calls it too.
void give_terminal(int tty, pid_t group) {
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  tcsetpgrp(tty, group);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The child's side of a fork, up to the program: only async-signal-safe
// calls, the process may have had threads.
[[noreturn]] void start_child(const char* path, char* const* argv, char* const* envp, int tty, int null_fd,
                              int report_fd) {
  setpgid(0, 0);
  if (tty >= 0) give_terminal(tty, getpid());
  // The program starts as a fresh one would: default signal actions and no
  // signal held back (the PC ignores SIGPIPE, for one).
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  int io = tty >= 0 ? tty : null_fd;
  dup2(io, 0);
  dup2(io, 1);
  dup2(io, 2);
  // Nothing else goes along: no line to a caller, no file of the door's.
  // The report pipe closes by itself at a successful exec.
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < exec::kFallbackMaxFd; ++fd) {
      if (fd != report_fd) ::close(fd);
    }
  }
  execve(path, argv, envp);
  int err = errno;
  ssize_t ignored = ::write(report_fd, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

std::uint16_t exec_error(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return dos_error::kFileNotFound;
    case ENOEXEC:
    case ELIBBAD:
      return exec::kBadFormat;
    case ENOMEM:
    case E2BIG:
    case EAGAIN:
      return exec::kNoMemory;
    default:
      return dos_error::kAccessDenied;
  }
}
}  // namespace

struct Dos::OpenFile {
  int fd = -1;
};

Dos::Dos(Machine& m) : machine_(m) {
  // The machine is still being built: nothing here may reach it.
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (!eq || eq == *e) continue;
    env_.emplace_back(std::string(*e, static_cast<std::size_t>(eq - *e)), std::string(eq + 1));
  }
  if (!getenv("COMSPEC")) {
    const char* shell = getenv("SHELL");
    set_env("COMSPEC", shell && *shell ? shell : "/bin/sh");
  }
}

Dos::~Dos() {
  for (OpenFile* f : files_) {
    if (f) ::close(f->fd);
    delete f;
  }
}

void Dos::int21(Regs& r) {
  switch (r.ah()) {
    case dos_fn::kDisplayChar:  // display character
      machine_.ansi.put(r.dl());
      r.set_al(r.dl());
      break;
    case dos_fn::kGetDate: {  // get date
      host::DateTime t = machine_.date_time();
      r.cx = static_cast<std::uint16_t>(t.year);
      r.set_dh(static_cast<std::uint8_t>(t.month));
      r.set_dl(static_cast<std::uint8_t>(t.day));
      r.set_al(static_cast<std::uint8_t>(t.weekday));
      break;
    }
    case dos_fn::kGetTime: {  // get time
      host::DateTime t = machine_.date_time();
      r.set_ch(static_cast<std::uint8_t>(t.hour));
      r.set_cl(static_cast<std::uint8_t>(t.minute));
      r.set_dh(static_cast<std::uint8_t>(t.second));
      r.set_dl(static_cast<std::uint8_t>(t.hundredths));
      break;
    }
    case dos_fn::kCreate:  // create or truncate a file
      open_file(r, O_RDWR | O_CREAT | O_TRUNC, mode::kCompatibility);
      break;
    case dos_fn::kOpen: {  // open a file
      unsigned access = r.al() & mode::kAccessMask;
      unsigned sharing = r.al() & mode::kSharingMask;
      if (access > open_mode::kReadWrite || sharing > open_mode::kDenyNone) {
        fail(r, dos_error::kInvalidAccess);
        break;
      }
      int flags = access == open_mode::kRead ? O_RDONLY : access == open_mode::kWrite ? O_WRONLY : O_RDWR;
      open_file(r, flags, sharing);
      break;
    }
    case dos_fn::kClose:  // close a handle
      close_file(r);
      break;
    case dos_fn::kRead:  // read from a handle
      read_file(r);
      break;
    case dos_fn::kWrite:  // write to a handle
      write_file(r);
      break;
    case dos_fn::kDelete:  // delete a file
      delete_file(r);
      break;
    case dos_fn::kSeek:  // move the file pointer
      seek_file(r);
      break;
    case dos_fn::kExec:  // load and execute a program
      exec_program(r);
      break;
    case dos_fn::kTerminate:  // terminate with a return code
      terminate(r.al());
    case dos_fn::kExitCode:  // the return code of the last program run
      succeed(r, static_cast<std::uint16_t>(last_exit_code_ & 0xFF));
      break;
    case dos_fn::kRename:  // rename a file
      rename_file(r);
      break;
    case dos_fn::kCreateNew:  // create a file that must not exist yet
      // O_EXCL with O_CREAT never follows a link left under the name.
      open_file(r, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode::kCompatibility);
      break;
    case dos_fn::kCommit:  // commit file: its data onto the disk
      commit_file(r);
      break;
    default:
      fail(r, dos_error::kInvalidFunction);
      break;
  }
}

void Dos::int23(Regs&) {
  for (const char* p = "^C\r\n"; *p; ++p) {
    Regs c;
    c.set_ah(dos_fn::kDisplayChar);
    c.set_dl(static_cast<std::uint8_t>(*p));
    int86(vec::kDos, c);
  }
  terminate(0);
}

Dos::OpenFile* Dos::file(std::uint16_t handle) const {
  if (handle < kFirstHandle) return nullptr;
  std::size_t i = handle - kFirstHandle;
  return i < files_.size() ? files_[i] : nullptr;
}

void Dos::open_file(Regs& r, int flags, unsigned sharing) {
  if (!r.data) return fail(r, dos_error::kPathNotFound);
  if (open_files() >= kMaxOpenFiles) return fail(r, dos_error::kTooManyOpenFiles);
  std::string path = host_path(static_cast<const char*>(r.data));
  // Opened without waiting (a FIFO would wait for a writer that may never
  // come, where no signal ends the wait), and only a regular file is kept.
  flags |= O_CLOEXEC | O_NONBLOCK;
  Fd fd(::open(path.c_str(), flags, 0666));
  if (fd.get() < 0) return fail(r, path_error(errno, path));

  if (int lock = lock_for(sharing)) {
    const std::uint64_t start_ns = machine_.clock().real_ns();
    const std::uint64_t wait_ns = static_cast<std::uint64_t>(kLockWaitMs) * 1'000'000;
    for (;;) {
      if (::flock(fd.get(), lock | LOCK_NB) == 0) {
        if (names_same_file(fd.get(), path)) break;
        // Renamed over (or removed) while we waited: what we hold is the old
        // file, and its new content lives under the name.  Start again on it.
        fd.reset(::open(path.c_str(), flags & ~(O_EXCL | O_TRUNC), 0666));
        if (fd.get() < 0) return fail(r, path_error(errno, path));
        continue;
      }
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return fail(r, dos_error::kAccessDenied);
      if (machine_.clock().real_ns() - start_ns >= wait_ns) return fail(r, dos_error::kSharingViolation);
      // A delivery point: the timer and the sysop's keys go on meanwhile.
      // Real time even when pauses are fast: the other node needs it.
      machine_.wait_real_ms(kLockRetryMs);
    }
  }

  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(r, dos_error::kAccessDenied);
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);

  // The wait above may have run code that opened files of its own.
  std::size_t slot = 0;
  while (slot < files_.size() && files_[slot]) ++slot;
  if (slot >= static_cast<std::size_t>(kMaxOpenFiles)) return fail(r, dos_error::kTooManyOpenFiles);
  if (slot == files_.size()) files_.push_back(nullptr);
  files_[slot] = new OpenFile{fd.release()};
  succeed(r, static_cast<std::uint16_t>(kFirstHandle + slot));
}

void Dos::close_file(Regs& r) {
  if (r.bx < kFirstHandle) return succeed(r, 0);  // the devices stay open
  OpenFile* f = file(r.bx);
  if (!f) return fail(r, dos_error::kInvalidHandle);
  ::close(f->fd);  // releases the lock
  delete f;
  files_[r.bx - kFirstHandle] = nullptr;
  succeed(r, 0);
}

void Dos::read_file(Regs& r) {
  if (r.bx < kFirstHandle) return succeed(r, 0);  // no input on the devices
  OpenFile* f = file(r.bx);
  if (!f) return fail(r, dos_error::kInvalidHandle);
  auto* buf = static_cast<char*>(r.data);
  std::size_t got = 0;
  while (got < r.cx) {
    ssize_t n = ::read(f->fd, buf + got, r.cx - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (got == 0) return fail(r, dos_error::kAccessDenied);
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  succeed(r, static_cast<std::uint16_t>(got));
}

void Dos::write_standard(Regs& r) {
  const auto* bytes = static_cast<const std::uint8_t*>(r.data);
  host::Console* console = machine_.host().console();
  if (console && console->showing()) {
    // Through function 02h, so the hooks on INT 21h and the ANSI driver see
    // every byte.
    for (std::uint16_t i = 0; i < r.cx; ++i) {
      Regs c;
      c.set_ah(dos_fn::kDisplayChar);
      c.set_dl(bytes[i]);
      int86(vec::kDos, c);
    }
  } else if (r.cx > 0) {
    machine_.host().write_error(static_cast<const char*>(r.data), r.cx);
  }
  succeed(r, r.cx);
}

void Dos::write_file(Regs& r) {
  if (r.bx == std_handle::kInput || r.bx == std_handle::kOutput || r.bx == std_handle::kError)
    return write_standard(r);
  if (r.bx < kFirstHandle) return succeed(r, r.cx);  // AUX and PRN lead nowhere
  OpenFile* f = file(r.bx);
  if (!f) return fail(r, dos_error::kInvalidHandle);
  if (r.cx == 0) {
    // DOS's way to set a file's size: a write of nothing cuts it here.
    off_t here = ::lseek(f->fd, 0, SEEK_CUR);
    if (here < 0 || ::ftruncate(f->fd, here) != 0) return fail(r, dos_error::kAccessDenied);
    return succeed(r, 0);
  }
  const auto* buf = static_cast<const char*>(r.data);
  std::size_t put = 0;
  while (put < r.cx) {
    ssize_t n = ::write(f->fd, buf + put, r.cx - put);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // A full disk is a short count, as DOS reports it; anything else on the
      // first byte (a read-only handle) is refused.
      if (put == 0 && errno != ENOSPC) return fail(r, dos_error::kAccessDenied);
      break;
    }
    put += static_cast<std::size_t>(n);
  }
  succeed(r, static_cast<std::uint16_t>(put));
}

void Dos::seek_file(Regs& r) {
  if (r.al() > seek_from::kEnd) return fail(r, dos_error::kInvalidFunction);
  std::uint32_t raw = (static_cast<std::uint32_t>(r.cx) << 16) | r.dx;
  if (r.bx < kFirstHandle) {  // a device has no position
    r.dx = 0;
    return succeed(r, 0);
  }
  OpenFile* f = file(r.bx);
  if (!f) return fail(r, dos_error::kInvalidHandle);
  // From the start CX:DX is a position; from here or the end a signed distance.
  off_t offset = r.al() == seek_from::kStart ? static_cast<off_t>(raw)
                                             : static_cast<off_t>(static_cast<std::int32_t>(raw));
  int whence = r.al() == seek_from::kStart ? SEEK_SET : r.al() == seek_from::kCurrent ? SEEK_CUR : SEEK_END;
  off_t pos = ::lseek(f->fd, offset, whence);
  if (pos < 0) return fail(r, dos_error::kInvalidFunction);  // before the start of the file
  auto p = static_cast<std::uint32_t>(pos);
  r.dx = static_cast<std::uint16_t>(p >> 16);
  succeed(r, static_cast<std::uint16_t>(p & 0xFFFF));
}

void Dos::delete_file(Regs& r) {
  if (!r.data) return fail(r, dos_error::kPathNotFound);
  std::string path = host_path(static_cast<const char*>(r.data));
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(r, dos_error::kAccessDenied);
  if (::unlink(path.c_str()) != 0) return fail(r, path_error(errno, path));
  succeed(r, 0);
}

void Dos::rename_file(Regs& r) {
  if (!r.data || !r.extra) return fail(r, dos_error::kPathNotFound);
  std::string from = host_path(static_cast<const char*>(r.data));
  std::string to = host_path(static_cast<const char*>(r.extra));
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return fail(r, path_error(errno, from));
  if (::rename(from.c_str(), to.c_str()) != 0) {
    int err = errno;
    if (err == EEXIST || err == ENOTEMPTY || err == EISDIR) return fail(r, dos_error::kAccessDenied);
    return fail(r, path_error(err, to));
  }
  // The new name is on the disk before the caller goes on, so a power loss
  // leaves the old file or the new one under it.
  sync_folder(parent_of(to));
  if (parent_of(from) != parent_of(to)) sync_folder(parent_of(from));
  succeed(r, 0);
}

void Dos::commit_file(Regs& r) {
  if (r.bx < kFirstHandle) return succeed(r, 0);  // the devices have nothing to commit
  OpenFile* f = file(r.bx);
  if (!f) return fail(r, dos_error::kInvalidHandle);
  if (::fsync(f->fd) != 0 && errno != EINVAL) return fail(r, dos_error::kAccessDenied);
  succeed(r, 0);
}

std::string Dos::program_path(const char* name) const {
  std::string n = name;
  bool bare = n.find_first_of("/\\") == std::string::npos && !(n.size() >= 2 && n[1] == ':');
  if (!bare) return host_path(name);
  // A bare name is looked for along the DOS environment's PATH, as a
  // command interpreter would.
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string candidate = join(dir.empty() ? "." : dir, n);
    if (::access(candidate.c_str(), X_OK) == 0 && !is_folder(candidate)) return candidate;
    start = end + 1;
  }
  return n;
}

void Dos::exec_program(Regs& r) {
  if (r.al() != exec::kLoadAndExecute) return fail(r, dos_error::kInvalidFunction);
  if (!r.data || !*static_cast<const char*>(r.data)) return fail(r, dos_error::kFileNotFound);
  const char* name = static_cast<const char*>(r.data);
  std::string path = program_path(name);
  if (is_folder(path)) return fail(r, dos_error::kAccessDenied);
  if (::access(path.c_str(), F_OK) != 0) return fail(r, path_error(errno, path));

  // Everything the child needs is made before the fork.
  std::vector<std::string> words = tail_words(static_cast<const std::uint8_t*>(r.extra));
  words.insert(words.begin(), name);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (const auto& [n, v] : env_) env_text.push_back(n + "=" + v);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  Fd null_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
  int report[2];
  if (null_fd.get() < 0 || ::pipe2(report, O_CLOEXEC) != 0) return fail(r, exec::kNoMemory);
  Fd report_read(report[0]), report_write(report[1]);

  machine_.settle_lines();
  host::Console* console = machine_.host().console();
  int tty = console ? console->suspend() : -1;
  pid_t pid = ::fork();
  if (pid == 0) start_child(path.c_str(), argv.data(), envp.data(), tty, null_fd.get(), report[1]);
  int started_err = 0;
  if (pid < 0) {
    started_err = errno;
  } else {
    report_write.reset();
    setpgid(pid, pid);  // both sides, so that neither waits on the other
    if (tty >= 0) give_terminal(tty, pid);
    int err = 0;
    ssize_t got;
    do {
      got = ::read(report_read.get(), &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof err)) started_err = err;

    // A program stopped from the keyboard (Ctrl-Z) is let go on: there is no
    // job control to come back to it, and the terminal would stay its.
    int status = 0;
    for (;;) {
      pid_t w = ::waitpid(pid, &status, WUNTRACED);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) break;
      if (WIFSTOPPED(status)) {
        if (tty >= 0) give_terminal(tty, pid);
        // One that stopped because the terminal cannot be its (the PC is
        // not in the terminal's foreground itself) would only stop again:
        // it is told the terminal is gone.
        if (tty < 0 || tcgetpgrp(tty) != pid) ::kill(-pid, SIGHUP);
        ::kill(-pid, SIGCONT);
        continue;
      }
      break;
    }
    if (WIFEXITED(status)) {
      last_exit_code_ = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      last_exit_code_ = 128 + WTERMSIG(status);
    }
    if (tty >= 0) give_terminal(tty, getpgrp());
  }
  if (console) console->resume(machine_.video.screen());

  if (started_err) return fail(r, pid < 0 ? exec::kNoMemory : exec_error(started_err));
  succeed(r, 0);
}

void Dos::terminate(int code) {
  // Each entry is taken off before it runs: an entry that ends the program
  // itself lands here again and finishes the rest of the list, and none runs
  // twice.
  while (!atexit_.empty()) {
    void (*f)() = atexit_.back();
    atexit_.pop_back();
    f();
  }
  throw Terminated{code};
}

void Dos::atexit(void (*fn)()) {
  if (fn && static_cast<int>(atexit_.size()) < kMaxAtExit) atexit_.push_back(fn);
}

void Dos::set_env(const std::string& name, const std::string& value) {
  for (auto it = env_.begin(); it != env_.end(); ++it) {
    if (it->first != name) continue;
    if (value.empty()) {
      env_.erase(it);
    } else {
      it->second = value;
    }
    return;
  }
  if (!value.empty()) env_.emplace_back(name, value);
}

const char* Dos::getenv(const char* name) const {
  if (!name) return nullptr;
  for (const auto& [n, v] : env_) {
    if (n == name) return v.c_str();
  }
  return nullptr;
}

long Dos::calendar_time() const {
  host::DateTime t = machine_.date_time();
  return host::days_from_civil(t.year, t.month, t.day) * 86400L + t.hour * 3600L + t.minute * 60L + t.second;
}

std::string Dos::host_path(const char* dos_path) const {
  std::string p = dos_path ? dos_path : "";
  std::string out;  // the resolved part; a mapped drive's folder is taken as it stands
  if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
    std::string name = "TAVRO_DRIVE_";
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
    const char* folder = getenv(name.c_str());
    p.erase(0, 2);
    if (folder && *folder) {
      out = folder;
      // "X:NAME" (the drive's current folder) and "X:\NAME" both start at
      // the mapped folder.
      p.erase(0, std::min(p.find_first_not_of("\\/"), p.size()));
    }
  }
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  if (out.empty() && !p.empty() && p[0] == '/') out.push_back('/');

  std::size_t i = 0;
  while (i < p.size()) {
    std::size_t end = p.find('/', i);
    if (end == std::string::npos) end = p.size();
    std::string part = p.substr(i, end - i);
    i = end + 1;
    if (part.empty()) continue;
    std::string exact = join(out, part);
    struct stat st;
    if (part == "." || part == ".." || ::lstat(exact.c_str(), &st) == 0) {
      out = exact;
      continue;
    }
    std::string found = match_case_insensitive(out, part);
    // No match: the name as given, which is what a file to be created gets.
    out = join(out, found.empty() ? part : found);
  }
  return out;
}

int Dos::open_files() const {
  int n = 0;
  for (const OpenFile* f : files_) n += f != nullptr;
  return n;
}

}  // namespace pc
