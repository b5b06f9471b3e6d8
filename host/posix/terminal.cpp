// The sysop's view on /dev/tty, never on standard input or output (those may
// be the caller's line).  Terminfo (ncurses' library) names the terminal's
// strings once; the view keeps the last frame it drew as a value, and each
// frame's changes (terminal_frame) go out in one write.  Keys are read from
// the same descriptor as raw bytes and decoded by terminal_keys.
//
// The terminal is put back as it was when the console goes, by an
// exit handler if the program leaves through exit(), and by a handler for the
// fatal signals that restores the saved modes before the signal goes on to
// whatever handled it before.  SIGINT and SIGTERM (Ctrl-Break) and SIGHUP
// (the caller hung up) are the runner's: the program ends in order and the
// console with it; in the view's raw mode Ctrl-C arrives as a key.
#include "host/posix/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "textmode/cp437.h"
#include "textmode/log_text.h"
#include "host/terminal_frame.h"
#include "host/terminal_keys.h"
#include "host/posix/fatal_signals.h"
#include "host/posix/raw_terminal.h"
#include "host/real_clock.h"
#include "host/posix/terminfo.h"

namespace host {

namespace {

// A lone ESC from the keyboard is the Esc key once this long has passed
// without the rest of a sequence.
constexpr std::uint64_t kEscapeWaitNs = 50'000'000;
// A terminal that is not the controlling one gets no SIGWINCH: its size is
// looked at this often while keys are polled.
constexpr std::uint64_t kSizeLookNs = 200'000'000;

// SIGWINCH: the controlling terminal changed size.  The handler only notes
// it; the next key poll (a sleeping machine wakes for the signal) redraws.
volatile std::sig_atomic_t g_resized = 0;
void on_resize(int) { g_resized = 1; }

// xterm sends Alt and Meta keys as ESC and the key (as tmux and the Linux
// console always do) only when asked; by default it sets the character's
// eighth bit, which cannot be told from an accented letter.  The modes are
// saved first and put back when the view goes.  Terminals that do not know
// them ignore them.
constexpr char kAltSendsEscape[] = "\x1b[?1036;1039s\x1b[?1036;1039h";
constexpr char kAltModesBack[] = "\x1b[?1036;1039r";

// ---- Putting the terminal back after an abnormal end -----------------------

// What the fatal-signal handler needs, kept where it can reach it without
// allocating: the descriptor, the modes before the view, and the terminal's
// strings that leave the alternate screen, show the cursor and reset colours.
struct Restore {
  volatile std::sig_atomic_t active = 0;
  int fd = -1;
  termios modes{};
  char strings[256] = {};
  std::size_t length = 0;
};
Restore g_restore;

void restore_terminal_now() {
  if (!g_restore.active) return;
  g_restore.active = 0;
  if (g_restore.length) {
    ssize_t ignored = ::write(g_restore.fd, g_restore.strings, g_restore.length);
    (void)ignored;
  }
  tcsetattr(g_restore.fd, TCSANOW, &g_restore.modes);
}

void append_text(const char* s) {
  std::size_t n = std::strlen(s);
  if (g_restore.length + n > sizeof g_restore.strings) return;
  std::memcpy(g_restore.strings + g_restore.length, s, n);
  g_restore.length += n;
}

// ---- Characters --------------------------------------------------------------

// The view draws Unicode only under a UTF-8 character type.  The plain C
// locale (no setting at all) gets C.UTF-8, as the terminal is almost surely
// UTF-8; a locale that names another character set is left alone and the view
// falls back to ASCII.
bool use_utf8_locale() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return true;
  if (std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0 && std::setlocale(LC_CTYPE, "C.UTF-8")) {
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  }
  return false;
}

// ---- The view ----------------------------------------------------------------

class SysopTerminal : public SysopConsole {
 public:
  SysopTerminal(int fd, WriteFn write) : fd_(fd), write_(write) {}
  ~SysopTerminal() override;

  void present(const textmode::Screen& screen) override;
  bool poll_key(pc::backend::KeyEvent& key) override;
  int wake_fd() const override { return up_ && !input_closed_ ? fd_ : -1; }
  bool showing() const override { return up_ && !suspended_; }
  int suspend() override;
  void resume(const textmode::Screen& screen) override;
  bool on_terminal(int fd) const override { return same_terminal(fd_, fd); }
  void leave_last_frame() override;

 private:
  bool bring_up();
  void learn_strings();
  bool raw_mode();
  void leave();
  void follow_size();
  void redraw_if_resized();
  void draw_size_notice(const textmode::Screen& screen);
  void read_available();
  void write_all(const std::string& s);

  int fd_;
  WriteFn write_;
  bool up_ = false;
  bool suspended_ = false;  // the terminal is lent to a program the PC runs
  bool failed_ = false;
  bool input_closed_ = false;
  termios before_{};
  TerminalStrings strings_;
  std::string enter_, leave_;  // into the view's screen and modes, and out again
  std::string notice_attr_;    // reverse and bold, for the small terminal's notice
  TerminalState state_;
  std::string out_;  // one frame's bytes
  textmode::Screen last_;
  bool have_last_ = false;
  bool drawn_ = false;  // a frame has been drawn: last_ holds the screen shown
  std::uint64_t size_looked_ns_ = 0;
  int rows_ = 0, cols_ = 0;
  std::string pending_;  // key bytes not yet a whole key
  std::uint64_t pending_since_ns_ = 0;
};

SysopTerminal::~SysopTerminal() {
  if (up_ && !suspended_) leave();
  ::close(fd_);
}

// The strings of the terminal named by TERM, as the view uses them: sixteen
// foregrounds on eight backgrounds where the terminal has the colours and
// pairs for it (as a curses program would ask), eight with bold for the bright
// half, or none (reverse and bold).
void SysopTerminal::learn_strings() {
  AttributePieces p;
  p.reset = terminfo_string("sgr0");
  p.bold = terminfo_string("bold");
  p.blink = terminfo_string("blink");
  p.reverse = terminfo_string("rev");
  std::string setaf = terminfo_string("setaf"), setab = terminfo_string("setab");
  int colours = terminfo_number("colors"), pairs = terminfo_number("pairs");
  if (!setaf.empty() && !setab.empty()) {
    if (colours >= 16 && pairs > 128) {
      p.colours = 16;
    } else if (colours >= 8 && pairs >= 64) {
      p.colours = 8;
    }
  }
  if (p.colours) {
    for (int i = 0; i < p.colours; ++i) p.foreground[static_cast<std::size_t>(i)] = terminfo_with(setaf, i);
    for (int i = 0; i < 8; ++i) p.background[static_cast<std::size_t>(i)] = terminfo_with(setab, i);
  }
  set_attributes(strings_, p);
  set_glyphs(strings_, use_utf8_locale());
  // Nearly every terminal takes ANSI's codes; a change of attribute is then
  // only the codes that change.
  bool ansi = (p.reset == "\x1b[m" || p.reset == "\x1b[0m" || p.reset == "\x1b(B\x1b[m") && p.bold == "\x1b[1m" &&
              p.blink == "\x1b[5m" && p.reverse == "\x1b[7m";
  if (p.colours) {
    ansi = ansi && p.foreground[1] == "\x1b[31m" && p.background[1] == "\x1b[41m" &&
           (p.colours < 16 || p.foreground[9] == "\x1b[91m");
  }
  strings_.ansi_sgr = ansi;
  strings_.colours = p.colours;

  // Nearly every terminal addresses the cursor as ANSI does; another gets a
  // table of its own strings for the PC's cells.
  std::string cup = terminfo_string("cup");
  strings_.cup.clear();
  if (!cup.empty() && terminfo_with(cup, 4, 6) != "\x1b[5;7H") {
    strings_.cup_cols = textmode::Screen::kCols;
    for (int r = 0; r < textmode::Screen::kRows; ++r) {
      for (int c = 0; c < textmode::Screen::kCols; ++c) strings_.cup.push_back(terminfo_with(cup, r, c));
    }
  }
  strings_.cursor_on = terminfo_string("cnorm");
  strings_.cursor_off = terminfo_string("civis");
  strings_.bell = terminfo_string("bel");
  if (strings_.bell.empty()) strings_.bell = terminfo_string("flash");
  // Cleared in the PC's own blank (grey on black); a terminal that erases in
  // the colours in force (bce) then shows every blank cell already.
  strings_.clear = strings_.attr[0x07] + terminfo_string("clear");
  strings_.clear_is_blank = terminfo_flag("bce");
  strings_.avoid_last_cell = terminfo_flag("am") && !terminfo_flag("xenl");

  notice_attr_ = p.reset + p.reverse + p.bold;
  enter_ = terminfo_string("smcup") + kAltSendsEscape;
  leave_ = p.reset + strings_.cursor_on + terminfo_string("rmcup") + kAltModesBack;
}

// Ctrl-C, Ctrl-S, Ctrl-Z come as keys, nothing is echoed, Enter stays CR.
bool SysopTerminal::raw_mode() {
  termios t = before_;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return tcsetattr(fd_, TCSANOW, &t) == 0;
}

bool SysopTerminal::bring_up() {
  failed_ = true;  // one attempt only
  if (tcgetattr(fd_, &before_) != 0) return false;
  if (!terminfo_load(fd_)) return false;
  learn_strings();
  if (!raw_mode()) return false;

  g_restore.fd = fd_;
  g_restore.modes = before_;
  g_restore.length = 0;
  append_text(leave_.c_str());
  g_restore.active = 1;
  restore_at_end(restore_terminal_now);
  write_all(enter_);
  // Keys typed on the terminal before the view (an idle terminal the sysop
  // named, a stray key in the BBS's window) are not the sysop's keys now.
  tcflush(fd_, TCIFLUSH);
  struct sigaction sa {};
  sa.sa_handler = on_resize;
  sa.sa_flags = SA_RESTART;  // a host sleep (ppoll) still ends: it is never restarted
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, nullptr);

  rows_ = 0;
  cols_ = 0;
  follow_size();
  failed_ = false;
  up_ = true;
  return true;
}

// Back to the terminal's own screen and modes.
void SysopTerminal::leave() {
  write_all(leave_);
  tcsetattr(fd_, TCSANOW, &before_);
  g_restore.active = 0;
}

// The view's alternate screen goes with the view; the terminal's own
// screen then gets the frame, in plain text below whatever was there.
void SysopTerminal::leave_last_frame() {
  if (!up_ || suspended_) return;
  leave();
  up_ = false;
  failed_ = true;  // nothing brings the view up again
  if (!drawn_) return;
  std::string lines;
  render_lines(last_, strings_, cols_, lines);
  write_all(lines);
}

// A resized terminal is drawn again whole.
void SysopTerminal::follow_size() {
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
    ws.ws_row = static_cast<unsigned short>(terminfo_number("lines") > 0 ? terminfo_number("lines")
                                                                         : textmode::Screen::kRows);
    ws.ws_col = static_cast<unsigned short>(terminfo_number("cols") > 0 ? terminfo_number("cols")
                                                                        : textmode::Screen::kCols);
  }
  if (ws.ws_row == rows_ && ws.ws_col == cols_) return;
  rows_ = ws.ws_row;
  cols_ = ws.ws_col;
  have_last_ = false;
}

// A resize redraws the whole view at once, from the screen last shown: the
// terminal has cut or moved what was on it, and the PC's screen need not
// change for the sysop to see it right again.
void SysopTerminal::redraw_if_resized() {
  if (!drawn_) return;
  std::uint64_t now = monotonic_ns();
  bool signalled = g_resized;
  if (!signalled && now - size_looked_ns_ < kSizeLookNs) return;
  g_resized = 0;
  size_looked_ns_ = now;
  int rows = rows_, cols = cols_;
  follow_size();
  // A signal redraws even when the size is back where it was between two
  // looks: the terminal may have moved its lines meanwhile.
  if (!signalled && rows == rows_ && cols == cols_) return;
  have_last_ = false;
  textmode::Screen shown = last_;
  present(shown);
}

// A terminal smaller than the PC's screen shows the part that fits, and its
// last row says so (over the PC's row there) until it is large enough, when
// follow_size draws everything again.
void SysopTerminal::draw_size_notice(const textmode::Screen& screen) {
  if (rows_ >= textmode::Screen::kRows && cols_ >= textmode::Screen::kCols) return;
  char text[128];
  int n = std::snprintf(text, sizeof text, " This terminal is %dx%d: the PC's screen is 80x25, not all of it shows ",
                        cols_, rows_);
  // The bottom right cell is left alone, so that nothing scrolls; the rest
  // of the row is the notice's, so no half of the PC's row shows beside it.
  n = n < cols_ - 1 ? n : cols_ - 1;
  if (n <= 0) return;
  append_cursor_move(strings_, rows_ - 1, 0, out_);
  out_ += notice_attr_;
  out_.append(text, static_cast<std::size_t>(n));
  out_.append(static_cast<std::size_t>(cols_ - 1 - n), ' ');
  state_.attr = -1;
  state_.row = state_.col = -1;
  if (screen.cursor_row < rows_ && screen.cursor_col < cols_) {
    append_cursor_move(strings_, screen.cursor_row, screen.cursor_col, out_);
    state_.row = screen.cursor_row;
    state_.col = screen.cursor_col;
  }
}

void SysopTerminal::write_all(const std::string& s) {
  const char* p = s.data();
  std::size_t n = s.size();
  while (n > 0) {
    ssize_t put = write_(fd_, p, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    p += put;
    n -= static_cast<std::size_t>(put);
  }
}

// The terminal as it was before the view, for the program the PC runs on it.
int SysopTerminal::suspend() {
  if (up_ && !suspended_) {
    leave();
    suspended_ = true;
  }
  pending_.clear();
  return fd_;
}

void SysopTerminal::resume(const textmode::Screen& screen) {
  if (!suspended_) return;
  suspended_ = false;
  raw_mode();
  g_restore.active = 1;
  write_all(enter_);
  // Keys typed for the program are not the door's.
  tcflush(fd_, TCIFLUSH);
  pending_.clear();
  // Whatever the program left on the terminal goes: the whole screen again.
  have_last_ = false;
  present(screen);
}

void SysopTerminal::present(const textmode::Screen& screen) {
  if (suspended_) return;
  if (!up_ && (failed_ || !bring_up())) return;
  follow_size();
  out_.clear();
  if (!have_last_) {
    out_ += strings_.clear;
    state_ = TerminalState{};
    state_.attr = 0x07;
  }
  render_frame(have_last_ ? &last_ : nullptr, screen, strings_, rows_, cols_, state_, out_);
  draw_size_notice(screen);
  write_all(out_);
  last_ = screen;
  have_last_ = true;
  drawn_ = true;
}

void SysopTerminal::read_available() {
  if (input_closed_) return;
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) return;
    char buf[256];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      input_closed_ = true;  // the terminal went away; keep the program going without it
      return;
    }
    if (pending_.empty()) pending_since_ns_ = monotonic_ns();
    pending_.append(buf, static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) < sizeof buf) return;
  }
}

bool SysopTerminal::poll_key(pc::backend::KeyEvent& key) {
  if (!up_ || suspended_) return false;  // before the view the terminal is still in line mode
  redraw_if_resized();
  read_available();
  while (!pending_.empty()) {
    std::uint64_t now = monotonic_ns();
    TerminalKey k = decode_terminal_key(pending_, now - pending_since_ns_ >= kEscapeWaitNs);
    if (k.length == 0) return false;
    pending_.erase(0, k.length);
    pending_since_ns_ = now;
    if (k.has_key) {
      key = k.key;
      return true;
    }
  }
  return false;
}

}  // namespace

std::unique_ptr<pc::backend::Console> sysop_terminal_on(int fd, WriteFn write) {
  return std::make_unique<SysopTerminal>(fd, write);
}

std::unique_ptr<SysopConsole> open_sysop_terminal(const CallersTerminal& callers_terminal, std::string& failure) {
  const char* setting = std::getenv("TAVRO_CONSOLE");
  if (setting && std::strcmp(setting, "none") == 0) return nullptr;
  // A terminal named by its device (another window's, as `tty` prints it)
  // holds the view when the door's own terminal is the caller's line.
  if (setting && setting[0] == '/') {
    int fd = ::open(setting, O_RDWR | O_NOCTTY | O_CLOEXEC);
    int open_error = errno;
    if (fd < 0 || !isatty(fd) || callers_terminal(fd)) {
      std::string why = fd < 0 ? std::strerror(open_error) : !isatty(fd) ? "not a terminal" : "the caller's terminal";
      failure = "TAVRO_CONSOLE=" + textmode::log_text(setting) + ": " + why;
      if (fd >= 0) ::close(fd);
      return nullptr;
    }
    return std::make_unique<SysopTerminal>(fd, ::write);
  }
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (!isatty(fd) || callers_terminal(fd)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<SysopTerminal>(fd, ::write);
}

}  // namespace host
