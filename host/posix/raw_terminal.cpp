#include "host/posix/raw_terminal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <initializer_list>

#include "host/posix/fatal_signals.h"

namespace host {

bool same_terminal(int a, int b) {
  if (a < 0 || b < 0 || !isatty(a) || !isatty(b)) return false;
  // tcgetsid answers only on the controlling terminal.
  if (tcgetsid(a) != -1 && tcgetsid(b) != -1) return true;
  struct stat sa, sb, generic;
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  bool have_generic = ::stat("/dev/tty", &generic) == 0;
  for (const struct stat* s : {&sa, &sb}) {
    if (have_generic && s->st_rdev == generic.st_rdev) return false;  // without a controlling terminal here
  }
  return sa.st_rdev == sb.st_rdev;
}

bool leads_session_on(int fd) {
  pid_t self = getpid();
  if (!isatty(fd) || getsid(0) != self) return false;
  // The terminal's session, or else its foreground group: qemu-user answers
  // the session's ask (TIOCGSID) with a wrong number, and a session
  // leader's own group is in front on its controlling terminal, and on no
  // other.
  return tcgetsid(fd) == self || tcgetpgrp(fd) == self;
}

namespace {

// What was found on each descriptor changed, kept in plain static storage so
// that a signal handler can put it back with async-signal-safe calls only.
struct Saved {
  int fd = -1;
  dev_t device = 0;  // the terminal, which several descriptors may share
  bool has_termios = false;
  termios tio{};
  bool has_flags = false;
  int flags = 0;
};
constexpr int kMaxSaved = 10;
Saved g_saved[kMaxSaved];
volatile sig_atomic_t g_count = 0;

Saved* slot_for(int fd) {
  for (int i = 0; i < g_count; ++i) {
    if (g_saved[i].fd == fd) return &g_saved[i];
  }
  for (int i = 0; i < g_count; ++i) {
    if (g_saved[i].fd < 0) {
      g_saved[i] = Saved{};
      g_saved[i].fd = fd;
      return &g_saved[i];
    }
  }
  if (g_count >= kMaxSaved) return nullptr;
  Saved* s = &g_saved[g_count];
  *s = Saved{};
  s->fd = fd;
  g_count = g_count + 1;
  return s;
}

void restore_now() {
  for (int i = g_count - 1; i >= 0; --i) {
    const Saved& s = g_saved[i];
    if (s.fd < 0) continue;
    if (s.has_termios) tcsetattr(s.fd, TCSANOW, &s.tio);
    if (s.has_flags) fcntl(s.fd, F_SETFL, s.flags);
  }
}

}  // namespace

bool make_terminal_raw(int fd) {
  termios tio;
  struct stat st;
  if (!isatty(fd) || tcgetattr(fd, &tio) != 0 || fstat(fd, &st) != 0) return false;
  // The same terminal on a second descriptor (standard input and output)
  // is already raw: what was found is kept once, from the first.
  bool known = false;
  for (int i = 0; i < g_count; ++i) {
    if (g_saved[i].fd >= 0 && g_saved[i].has_termios && g_saved[i].device == st.st_rdev) known = true;
  }
  if (!known) {
    Saved* s = slot_for(fd);
    if (!s) return false;
    restore_at_end(restore_now);
    if (!s->has_termios) {
      s->tio = tio;
      s->has_termios = true;
      s->device = st.st_rdev;
    }
  }
  tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &tio) == 0;
}

bool make_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  if (flags & O_NONBLOCK) return true;
  Saved* s = slot_for(fd);
  if (!s) return false;
  restore_at_end(restore_now);
  if (!s->has_flags) {
    s->flags = flags;
    s->has_flags = true;
  }
  return fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void restore_descriptor(int fd) {
  for (int i = 0; i < g_count; ++i) {
    Saved& s = g_saved[i];
    if (s.fd != fd) continue;
    if (s.has_termios) tcsetattr(s.fd, TCSANOW, &s.tio);
    if (s.has_flags) fcntl(s.fd, F_SETFL, s.flags);
    s.fd = -1;
  }
}

}  // namespace host
