// The sysop's view on /dev/tty through ncursesw, never on standard input or
// output (those may be the caller's line).  The view keeps the last frame it
// drew as a value and draws only what changed; keys are read from the same
// descriptor as raw bytes and decoded by terminal_keys.
//
// The terminal is put back as it was by endwin when the console goes, by an
// exit handler if the program leaves through exit(), and by a handler for the
// fatal signals that restores the saved modes before the signal goes on to
// whatever handled it before.  SIGINT and SIGTERM (Ctrl-Break) and SIGHUP
// (the caller hung up) are the runner's: the program ends in order and the
// console with it; in the view's raw mode Ctrl-C arrives as a key.
#include "host/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <curses.h>

#include "textmode/cp437.h"
#include "host/terminal_keys.h"

namespace pc::host {

FrameChanges frame_changes(const textmode::Screen* last, const textmode::Screen& next) {
  FrameChanges ch;
  for (int r = 0; r < textmode::Screen::kRows; ++r) {
    int c = 0;
    while (c < textmode::Screen::kCols) {
      if (last && last->cells[r][c] == next.cells[r][c]) {
        ++c;
        continue;
      }
      int start = c;
      while (c < textmode::Screen::kCols && !(last && last->cells[r][c] == next.cells[r][c])) ++c;
      ch.runs.push_back({r, start, c - start});
    }
  }
  ch.cursor_moved = !last || last->cursor_row != next.cursor_row || last->cursor_col != next.cursor_col;
  ch.cursor_visibility_changed = !last || last->cursor_visible != next.cursor_visible;
  ch.bells = last && next.bells > last->bells ? next.bells - last->bells : 0;
  return ch;
}

namespace {

// A lone ESC from the keyboard is the Esc key once this long has passed
// without the rest of a sequence.
constexpr std::uint64_t kEscapeWaitNs = 50'000'000;

// xterm sends Alt and Meta keys as ESC and the key (as tmux and the Linux
// console always do) only when asked; by default it sets the character's
// eighth bit, which cannot be told from an accented letter.  The modes are
// saved first and put back when the view goes.  Terminals that do not know
// them ignore them.
constexpr char kAltSendsEscape[] = "\x1b[?1036;1039s\x1b[?1036;1039h";
constexpr char kAltModesBack[] = "\x1b[?1036;1039r";

namespace attr {
constexpr std::uint8_t kForeground = 0x0F;  // bits 0-3, bit 3 the intensity
constexpr std::uint8_t kBright = 0x08;
constexpr std::uint8_t kBackground = 0x70;  // bits 4-6
constexpr int kBackgroundShift = 4;
constexpr std::uint8_t kBlink = 0x80;
}  // namespace attr

// PC colour order (black blue green cyan red magenta brown grey) to curses'.
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                  COLOR_RED, COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

std::uint64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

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

// Every signal whose default is to end the program and that can be caught,
// but those the runner turns into an orderly end (SIGINT, SIGTERM, SIGHUP)
// and SIGPIPE, which is ignored.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,    SIGILL,  SIGABRT, SIGQUIT, SIGTRAP, SIGSYS,
                                 SIGALRM, SIGUSR1, SIGUSR2,   SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
                                 SIGPWR,  SIGSTKFLT, SIGPOLL};
struct sigaction g_previous[sizeof kFatalSignals / sizeof kFatalSignals[0]];

void restore_terminal_now() {
  if (!g_restore.active) return;
  g_restore.active = 0;
  if (g_restore.length) {
    ssize_t ignored = ::write(g_restore.fd, g_restore.strings, g_restore.length);
    (void)ignored;
  }
  tcsetattr(g_restore.fd, TCSANOW, &g_restore.modes);
}

void on_fatal_signal(int sig) {
  restore_terminal_now();
  for (std::size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
    if (kFatalSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
  }
  // Blocked while this handler runs, the signal reaches the previous handler
  // (or the default action) as soon as it returns; a fault simply recurs.
  raise(sig);
}

void install_fatal_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction sa {};
  sa.sa_handler = on_fatal_signal;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i) {
    sigaction(kFatalSignals[i], &sa, &g_previous[i]);
  }
  std::atexit(restore_terminal_now);
}

void append_text(const char* s) {
  std::size_t n = std::strlen(s);
  if (g_restore.length + n > sizeof g_restore.strings) return;
  std::memcpy(g_restore.strings + g_restore.length, s, n);
  g_restore.length += n;
}

void append_capability(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
  append_text(s);
}

// ---- Characters --------------------------------------------------------------

// ncursesw draws Unicode only under a UTF-8 character type.  The plain C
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

// The look of a cell without Unicode: lines, corners and blocks approximated.
wchar_t ascii_glyph(std::uint8_t ch) {
  char32_t g = textmode::cp437_glyph(ch);
  if (g < 0x7F) return static_cast<wchar_t>(g);
  if (ch == 0xB3 || ch == 0xBA) return L'|';
  if (ch == 0xC4 || ch == 0xCD) return L'-';
  if (ch >= 0xB4 && ch <= 0xDA) return L'+';
  if ((ch >= 0xB0 && ch <= 0xB2) || (ch >= 0xDB && ch <= 0xDF)) return L'#';
  return L'?';
}

// ---- The view ----------------------------------------------------------------

class SysopTerminal : public Console {
 public:
  explicit SysopTerminal(int fd) : fd_(fd) {}
  ~SysopTerminal() override;

  void present(const textmode::Screen& screen) override;
  bool poll_key(KeyEvent& key) override;
  int wake_fd() const override { return up_ && !input_closed_ ? fd_ : -1; }
  bool showing() const override { return up_ && !suspended_; }
  int suspend() override;
  void resume(const textmode::Screen& screen) override;

 private:
  enum class Colours { kNone, kEight, kSixteen };

  bool bring_up();
  void set_up_colours();
  void follow_size();
  void draw_run(const textmode::Screen& s, const CellRun& run);
  void draw_size_notice();
  void cell_look(const textmode::Cell& c, cchar_t& out) const;
  void read_available();
  void write_text(const char* s);

  int fd_;
  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
  SCREEN* term_ = nullptr;
  bool up_ = false;
  bool suspended_ = false;  // the terminal is lent to a program the PC runs
  bool failed_ = false;
  bool utf8_ = false;
  Colours colours_ = Colours::kNone;
  bool input_closed_ = false;
  textmode::Screen last_;
  bool have_last_ = false;
  int rows_ = 0, cols_ = 0;
  std::string pending_;  // key bytes not yet a whole key
  std::uint64_t pending_since_ns_ = 0;
};

SysopTerminal::~SysopTerminal() {
  if (up_ && !suspended_) {
    write_text(kAltModesBack);
    endwin();
    g_restore.active = 0;
    delscreen(term_);
  }
  if (out_) std::fclose(out_);
  if (in_) std::fclose(in_);
  ::close(fd_);
}

bool SysopTerminal::bring_up() {
  failed_ = true;  // one attempt only
  utf8_ = use_utf8_locale();
  termios before;
  if (tcgetattr(fd_, &before) != 0) return false;
  // Kept from programs the door runs, as the terminal's own descriptor is.
  int out_fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0), in_fd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (out_fd >= 0) out_ = fdopen(out_fd, "w");
  if (in_fd >= 0) in_ = fdopen(in_fd, "r");
  if (!out_ || !in_) {
    if (!out_ && out_fd >= 0) ::close(out_fd);
    if (!in_ && in_fd >= 0) ::close(in_fd);
    return false;
  }
  term_ = newterm(nullptr, out_, in_);
  if (!term_) return false;
  set_term(term_);
  raw();     // Ctrl-C, Ctrl-S, Ctrl-Z come as keys
  noecho();
  nonl();    // Enter stays CR
  set_up_colours();

  g_restore.fd = fd_;
  g_restore.modes = before;
  g_restore.length = 0;
  append_capability("sgr0");
  append_capability("cnorm");
  append_capability("rmcup");
  append_text(kAltModesBack);
  g_restore.active = 1;
  install_fatal_handlers();
  write_text(kAltSendsEscape);

  rows_ = LINES;
  cols_ = COLS;
  failed_ = false;
  up_ = true;
  return true;
}

// Sixteen foregrounds on eight backgrounds: with 16 colours each is a pair of
// its own; with 8, the bright half is the same colour in bold and pair 0 is
// taken as grey on black, so 64 pairs are enough.
void SysopTerminal::set_up_colours() {
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS > 128) {
    colours_ = Colours::kSixteen;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 16; ++fg) {
        short f = static_cast<short>(kPcToCurses[fg & 7] + (fg & attr::kBright));
        init_pair(static_cast<short>(1 + bg * 16 + fg), f, kPcToCurses[bg]);
      }
    }
  } else if (COLOR_PAIRS >= 64) {
    colours_ = Colours::kEight;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < 8; ++fg) {
        int pair = bg * 8 + (7 - fg);
        if (pair) init_pair(static_cast<short>(pair), kPcToCurses[fg], kPcToCurses[bg]);
      }
    }
  }
}

void SysopTerminal::cell_look(const textmode::Cell& c, cchar_t& out) const {
  int fg = c.attr & attr::kForeground;
  int bg = (c.attr & attr::kBackground) >> attr::kBackgroundShift;
  attr_t a = (c.attr & attr::kBlink) ? A_BLINK : A_NORMAL;
  short pair = 0;
  switch (colours_) {
    case Colours::kSixteen:
      pair = static_cast<short>(1 + bg * 16 + fg);
      break;
    case Colours::kEight:
      pair = static_cast<short>(bg * 8 + (7 - (fg & 7)));
      if (fg & attr::kBright) a |= A_BOLD;
      break;
    case Colours::kNone:
      if (bg != 0) a |= A_REVERSE;
      if (fg & attr::kBright) a |= A_BOLD;
      break;
  }
  wchar_t text[2] = {utf8_ ? static_cast<wchar_t>(textmode::cp437_glyph(c.ch)) : ascii_glyph(c.ch), L'\0'};
  setcchar(&out, text, a, pair, nullptr);
}

void SysopTerminal::draw_run(const textmode::Screen& s, const CellRun& run) {
  if (run.row >= rows_ || run.col >= cols_) return;
  cchar_t cells[textmode::Screen::kCols];
  for (int i = 0; i < run.length; ++i) cell_look(s.cells[run.row][run.col + i], cells[i]);
  // The n-string form neither wraps nor moves the cursor, so the bottom right
  // cell is drawn without scrolling.
  mvadd_wchnstr(run.row, run.col, cells, run.length);
}

// A resized terminal is drawn again whole.
void SysopTerminal::follow_size() {
  winsize ws{};
  if (ioctl(fd_, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
  if (ws.ws_row == rows_ && ws.ws_col == cols_) return;
  resizeterm(ws.ws_row, ws.ws_col);
  rows_ = ws.ws_row;
  cols_ = ws.ws_col;
  clear();
  have_last_ = false;
}

// A terminal smaller than the PC's screen shows the part that fits, and its
// last row says so (over the PC's row there) until it is large enough, when
// follow_size draws everything again.
void SysopTerminal::draw_size_notice() {
  if (rows_ >= textmode::Screen::kRows && cols_ >= textmode::Screen::kCols) return;
  char text[128];
  int n = std::snprintf(text, sizeof text, " This terminal is %dx%d: the PC's screen is 80x25, not all of it shows ",
                        cols_, rows_);
  // The bottom right cell is left alone, so that nothing scrolls.
  n = n < cols_ - 1 ? n : cols_ - 1;
  attr_set(A_REVERSE | A_BOLD, 0, nullptr);
  mvaddnstr(rows_ - 1, 0, text, n);
  attr_set(A_NORMAL, 0, nullptr);
}

void SysopTerminal::write_text(const char* s) {
  if (out_) std::fflush(out_);
  std::size_t n = std::strlen(s);
  while (n > 0) {
    ssize_t put = ::write(fd_, s, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    s += put;
    n -= static_cast<std::size_t>(put);
  }
}

// The terminal as it was before the view, for the program the PC runs on it.
int SysopTerminal::suspend() {
  if (up_ && !suspended_) {
    write_text(kAltModesBack);
    endwin();
    g_restore.active = 0;
    suspended_ = true;
  }
  pending_.clear();
  return fd_;
}

void SysopTerminal::resume(const textmode::Screen& screen) {
  if (!suspended_) return;
  suspended_ = false;
  g_restore.active = 1;
  write_text(kAltSendsEscape);
  // Keys typed for the program are not the door's.
  tcflush(fd_, TCIFLUSH);
  pending_.clear();
  // Whatever the program left on the terminal goes: the whole screen again.
  clear();
  have_last_ = false;
  present(screen);
}

void SysopTerminal::present(const textmode::Screen& screen) {
  if (suspended_) return;
  if (!up_ && (failed_ || !bring_up())) return;
  follow_size();
  FrameChanges ch = frame_changes(have_last_ ? &last_ : nullptr, screen);
  for (const CellRun& run : ch.runs) draw_run(screen, run);
  draw_size_notice();
  if (ch.cursor_visibility_changed) curs_set(screen.cursor_visible ? 1 : 0);
  if (screen.cursor_row < rows_ && screen.cursor_col < cols_) move(screen.cursor_row, screen.cursor_col);
  refresh();
  if (ch.bells) beep();
  last_ = screen;
  have_last_ = true;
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

bool SysopTerminal::poll_key(KeyEvent& key) {
  if (!up_ || suspended_) return false;  // before the view the terminal is still in line mode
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

// True when `tty` is the file behind standard input or output and a line is
// wired to standard I/O: the terminal is then the caller's.
bool tty_is_callers_line(int tty) {
  bool stdio_line = false;
  for (char n = '1'; n <= '4'; ++n) {
    std::string name = std::string("TAVRO_COM") + n;
    const char* v = std::getenv(name.c_str());
    if (v && std::strncmp(v, "stdio", 5) == 0) stdio_line = true;
  }
  if (!stdio_line) return false;
  struct stat t;
  if (fstat(tty, &t) != 0) return false;
  for (int fd : {0, 1}) {
    struct stat s;
    if (fstat(fd, &s) == 0 && S_ISCHR(s.st_mode) && s.st_rdev == t.st_rdev) return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<Console> open_sysop_terminal() {
  const char* setting = std::getenv("TAVRO_CONSOLE");
  if (setting && std::strcmp(setting, "none") == 0) return nullptr;
  // A terminal named by its device (another window's, as `tty` prints it)
  // holds the view when the door's own terminal is the caller's line.
  if (setting && setting[0] == '/') {
    int fd = ::open(setting, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || !isatty(fd) || tty_is_callers_line(fd)) {
      std::fprintf(stderr, "tavro: TAVRO_CONSOLE=%s: %s; no sysop's view\n", setting,
                   fd < 0 ? std::strerror(errno) : !isatty(fd) ? "not a terminal" : "the caller's terminal");
      if (fd >= 0) ::close(fd);
      return nullptr;
    }
    return std::make_unique<SysopTerminal>(fd);
  }
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (!isatty(fd) || tty_is_callers_line(fd)) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<SysopTerminal>(fd);
}

}  // namespace pc::host
