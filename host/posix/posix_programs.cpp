#include "host/posix/posix_programs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "host/posix/posix_drive.h"
#include "host/posix/unique_fd.h"

namespace host {

using pc::backend::HostError;

namespace {

// A descriptor that becomes readable when the child ends, or -1 on a kernel
// without pidfds.  Asked of the kernel directly: the C library's wrapper is
// missing or undeclared for C++ in some of the C libraries the door builds
// against.
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  errno = ENOSYS;
  return -1;
#endif
}

constexpr int kFallbackMaxFd = 1024;  // descriptors closed when close_range cannot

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
    for (int fd = 3; fd < kFallbackMaxFd; ++fd) {
      if (fd != report_fd) ::close(fd);
    }
  }
  execve(path, argv, envp);
  int err = errno;
  ssize_t ignored = ::write(report_fd, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

// Waits up to `ms` for the child to change state (poll on its pidfd, which
// a signal ends at once), or just sleeps that long when there is no pidfd.
void wait_for_child(int pidfd, int ms) {
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    ::poll(&p, 1, ms);
  } else {
    ::poll(nullptr, 0, ms);
  }
}

// The program is hung up as a terminal's hang-up would: its process group
// gets SIGHUP (and SIGCONT, should it be stopped), then SIGKILL when it has
// not gone after a while.  Returns its wait status.
int hang_up_child(pid_t pid, int pidfd) {
  ::kill(-pid, SIGHUP);
  ::kill(-pid, SIGCONT);
  int status = 0;
  for (int waited = 0;; waited += 10) {
    pid_t w = ::waitpid(pid, &status, WNOHANG);
    if (w == pid) return status;
    if (w < 0 && errno != EINTR) return status;
    if (waited >= PosixProgramStarter::kHangUpMs) break;
    wait_for_child(pidfd, 10);
  }
  ::kill(-pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

HostError exec_error(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return HostError::kFileNotFound;
    case ENOEXEC:
    case ELIBBAD:
      return HostError::kBadFormat;
    case ENOMEM:
    case E2BIG:
    case EAGAIN:
      return HostError::kNoMemory;
    default:
      return HostError::kAccessDenied;
  }
}

}  // namespace

std::string PosixProgramStarter::find(const std::string& name, const std::string& search_path) {
  std::size_t start = 0;
  while (start <= search_path.size()) {
    std::size_t end = search_path.find(':', start);
    if (end == std::string::npos) end = search_path.size();
    std::string dir = search_path.substr(start, end - start);
    std::string candidate = join_path(dir.empty() ? "." : dir, name);
    if (::access(candidate.c_str(), X_OK) == 0 && !is_folder(candidate)) return candidate;
    start = end + 1;
  }
  return name;
}

pc::backend::ProgramEnd PosixProgramStarter::run(const pc::backend::ProgramRun& program,
                                                 const std::function<int()>& lend_terminal,
                                                 const std::function<bool()>& stop) {
  pc::backend::ProgramEnd end;
  const std::string& path = program.path;
  if (is_folder(path)) {
    end.error = HostError::kAccessDenied;
    return end;
  }
  if (::access(path.c_str(), F_OK) != 0) {
    end.error = path_error(errno, path);
    return end;
  }

  // Everything the child needs is made before the fork.
  std::vector<std::string> args = program.args;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = program.env;
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  UniqueFd null_fd(::open("/dev/null", O_RDWR | O_CLOEXEC));
  int report[2];
  if (null_fd.get() < 0 || ::pipe2(report, O_CLOEXEC) != 0) {
    end.error = HostError::kNoMemory;
    return end;
  }
  UniqueFd report_read(report[0]), report_write(report[1]);

  int tty = lend_terminal();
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
    UniqueFd pidfd(open_pidfd(pid));
    int status = 0;
    for (;;) {
      pid_t w = ::waitpid(pid, &status, WUNTRACED | WNOHANG);
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) break;
      if (w == 0) {
        if (stop && stop()) {
          status = hang_up_child(pid, pidfd.get());
          end.stopped = true;
          break;
        }
        wait_for_child(pidfd.get(), kStopCheckMs);
        continue;
      }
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
      end.has_exit_code = true;
      end.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      end.has_exit_code = true;
      end.exit_code = 128 + WTERMSIG(status);
    }
    if (tty >= 0) give_terminal(tty, getpgrp());
  }

  if (started_err) end.error = pid < 0 ? HostError::kNoMemory : exec_error(started_err);
  return end;
}

}  // namespace host
