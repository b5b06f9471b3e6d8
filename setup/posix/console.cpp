// tavroset's console on the sysop's terminal: the tty's modes, given back
// whatever ends tavroset, and keys and lines from standard input (the
// output, the same on every system, is setup/console.cpp).  See console.h.
#include "setup/console.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "setup/console_system.h"

namespace {

constexpr int kStdin = 0;
constexpr int kStdout = 1;

constexpr int kEsc = 0x1B;
// How long the rest of a key's bytes may take to follow its first; a lone
// ESC key is told from an arrow key's ESC [ A by nothing coming after it.
constexpr int kSequenceWaitMs = 50;

enum class Mode { kKeys, kLine };

// Read by the signal handlers, so plain globals.
bool g_tty = false;
termios g_saved{};    // as the sysop's shell left the terminal
termios g_current{};  // what tavroset has set

void set_mode(Mode mode) {
  if (!g_tty) return;
  termios t = g_saved;
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  if (mode == Mode::kKeys) {
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
    // Enter reads as CR, as a PC keyboard gives it.
    t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
  } else {
    t.c_lflag |= ICANON | ECHO | ECHOE | ECHOK;
    t.c_iflag |= ICRNL;
    t.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR);
  }
  g_current = t;
  tcsetattr(kStdin, TCSANOW, &g_current);
}

void give_terminal_back() {
  static const char kReset[] = "\x1b[0m";
  console_write(kReset, sizeof kReset - 1);
  if (g_tty) tcsetattr(kStdin, TCSANOW, &g_saved);
}

// Ctrl-C, a hang-up or a kill: leave the terminal as it was found, then end
// the way the signal would have.
extern "C" void on_ending_signal(int sig) {
  give_terminal_back();
  signal(sig, SIG_DFL);
  raise(sig);  // delivered as soon as this handler returns
}

// Ctrl-Z: the shell gets its own terminal settings while tavroset is
// stopped, and tavroset gets its own back when it goes on.
extern "C" void on_stop_signal(int) {
  int saved_errno = errno;
  give_terminal_back();
  raise(SIGSTOP);
  tcsetattr(kStdin, TCSANOW, &g_current);
  errno = saved_errno;
}

void catch_signal(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

// The next byte if one comes within kSequenceWaitMs, else -1.
int read_following_byte() {
  pollfd p{kStdin, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, kSequenceWaitMs);
  } while (r < 0 && errno == EINTR);
  return r > 0 ? console_read_byte() : -1;
}

// The rest of an escape sequence after its ESC: CSI (ESC [ params final),
// SS3 (ESC O x) or an Alt-key (ESC x).  False when nothing followed the ESC.
bool skip_escape_sequence() {
  int c = read_following_byte();
  if (c < 0) return false;
  if (c == '[') {
    while ((c = read_following_byte()) >= 0 && !(c >= 0x40 && c <= 0x7E)) {
    }
  } else if (c == 'O') {
    read_following_byte();
  }
  return true;
}

// Number of continuation bytes announced by a UTF-8 lead byte, or -1.
int utf8_tail_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return -1;
}

}  // namespace

void console_write(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(kStdout, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to show it; the file work goes on
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// A read error on a terminal is a hang-up and ends the input too.
int console_read_byte() {
  for (;;) {
    unsigned char b;
    ssize_t n = read(kStdin, &b, 1);
    if (n == 1) return b;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

void con_open() {
  g_tty = isatty(kStdin) && tcgetattr(kStdin, &g_saved) == 0;
  if (!g_tty) return;
  g_current = g_saved;
  catch_signal(SIGINT, on_ending_signal);
  catch_signal(SIGTERM, on_ending_signal);
  catch_signal(SIGHUP, on_ending_signal);
  catch_signal(SIGQUIT, on_ending_signal);
  catch_signal(SIGTSTP, on_stop_signal);
  set_mode(Mode::kKeys);
}

void con_close() {
  con_flush();
  give_terminal_back();
  g_tty = false;
}

int con_getkey() {
  con_flush();
  set_mode(Mode::kKeys);
  int c = console_read_byte();
  if (c < 0) return kKeyEof;
  if (c == kEsc) return skip_escape_sequence() ? kKeyOther : kEsc;
  if (c >= 0x80) {
    for (int tail = utf8_tail_length(static_cast<unsigned char>(c)); tail > 0; --tail) {
      read_following_byte();
    }
    return kKeyOther;
  }
  return c;
}

bool con_getline(std::string& line) {
  // The terminal edits the line from its first key: keys typed as soon as
  // the prompt shows must not arrive while it is still in key mode.
  set_mode(Mode::kLine);
  con_flush();
  std::string raw;
  bool got = read_byte_line(raw);
  set_mode(Mode::kKeys);
  if (!got) return false;
  line = line_of_input(raw);
  return true;
}
