// tavroset's console on the sysop's terminal: ANSI colours and clear screen,
// CP437 shown in UTF-8, keys and lines from standard input.  See console.h.
#include "setup/console.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int kStdin = 0;
constexpr int kStdout = 1;

constexpr int kEsc = 0x1B;
// How long the rest of a key's bytes may take to follow its first; a lone
// ESC key is told from an arrow key's ESC [ A by nothing coming after it.
constexpr int kSequenceWaitMs = 50;
// A line longer than this is read to its end but not kept; no field is
// longer than 62 characters.
constexpr std::size_t kMaxLine = 4096;

// Unicode for each CP437 character; 00h..1Fh and 7Fh are the PC's glyphs
// for those codes, shown only for stored text.
constexpr char16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// ANSI colour number (30 + n) of each of the PC's 8 base colours; the PC
// counts blue, green, red where ANSI counts red, green, blue.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kBright = 8;  // PC colours 8..15 are the bright ones

enum class Mode { kKeys, kLine };

// Read by the signal handlers, so plain globals.
bool g_tty = false;
termios g_saved{};    // as the sysop's shell left the terminal
termios g_current{};  // what tavroset has set

std::string g_out;  // pending output, written in one go before each read

void write_all(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(kStdout, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to show it; the file work goes on
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void put_utf8(char32_t c) {
  if (c < 0x80) {
    g_out += static_cast<char>(c);
  } else if (c < 0x800) {
    g_out += static_cast<char>(0xC0 | (c >> 6));
    g_out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    g_out += static_cast<char>(0xE0 | (c >> 12));
    g_out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    g_out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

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
  write_all(kReset, sizeof kReset - 1);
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

// One byte of input, or -1 at its end (a read error on a terminal is a
// hang-up and ends the input too).
int read_byte() {
  for (;;) {
    unsigned char b;
    ssize_t n = read(kStdin, &b, 1);
    if (n == 1) return b;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

// The next byte if one comes within kSequenceWaitMs, else -1.
int read_following_byte() {
  pollfd p{kStdin, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, kSequenceWaitMs);
  } while (r < 0 && errno == EINTR);
  return r > 0 ? read_byte() : -1;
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

unsigned char cp437_of(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return static_cast<unsigned char>(c);
  for (int b = 0x80; b < 0x100; ++b) {
    if (kCp437[b] == c) return static_cast<unsigned char>(b);
  }
  return '?';
}

// A line as the terminal sent it (UTF-8) in CP437.  Bytes that are not
// UTF-8 are kept as they are; characters CP437 lacks become '?'.
std::string cp437_of_utf8(const std::string& in) {
  std::string out;
  for (std::size_t i = 0; i < in.size();) {
    auto lead = static_cast<unsigned char>(in[i]);
    int tail = lead < 0x80 ? 0 : utf8_tail_length(lead);
    bool valid = tail > 0 && i + static_cast<std::size_t>(tail) < in.size();
    char32_t c = 0;
    if (valid) {
      c = lead & (0x3F >> tail);
      for (int k = 1; k <= tail && valid; ++k) {
        auto b = static_cast<unsigned char>(in[i + static_cast<std::size_t>(k)]);
        valid = (b & 0xC0) == 0x80;
        c = (c << 6) | (b & 0x3F);
      }
      // Overlong forms and surrogates are not UTF-8.
      static constexpr char32_t kMinOfTail[4] = {0, 0x80, 0x800, 0x10000};
      valid = valid && c >= kMinOfTail[tail] && !(c >= 0xD800 && c <= 0xDFFF) && c <= 0x10FFFF;
    }
    if (valid) {
      out += static_cast<char>(cp437_of(c));
      i += static_cast<std::size_t>(tail) + 1;
    } else {
      out += static_cast<char>(lead);
      ++i;
    }
  }
  return out;
}

}  // namespace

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

void con_color(int pc_color) {
  char sgr[16];
  std::snprintf(sgr, sizeof sgr, "\x1b[0;%s3%d;40m", (pc_color & kBright) ? "1;" : "",
                kAnsiOfPc[pc_color & 7]);
  g_out += sgr;
}

void con_clear() { g_out += "\x1b[H\x1b[2J"; }

void con_puts(const char* text) {
  for (const char* p = text; *p; ++p) {
    auto b = static_cast<unsigned char>(*p);
    if (b < 0x20 || b == 0x7F) {
      g_out += static_cast<char>(b);
    } else {
      put_utf8(kCp437[b]);
    }
  }
}

void con_printf(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  con_puts(text);
}

void con_put_text(const std::string& text) {
  for (char ch : text) put_utf8(kCp437[static_cast<unsigned char>(ch)]);
}

void con_put_bytes(const std::string& bytes) { g_out += bytes; }

void con_bell() { g_out += '\a'; }

void con_flush() {
  write_all(g_out.data(), g_out.size());
  g_out.clear();
}

int con_getkey() {
  con_flush();
  set_mode(Mode::kKeys);
  int c = read_byte();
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
  con_flush();
  set_mode(Mode::kLine);
  std::string raw;
  for (;;) {
    int c = read_byte();
    if (c < 0) {
      set_mode(Mode::kKeys);
      return false;
    }
    if (c == '\n') break;
    if (raw.size() < kMaxLine) raw += static_cast<char>(c);
  }
  if (!raw.empty() && raw.back() == '\r') raw.pop_back();
  set_mode(Mode::kKeys);
  line = cp437_of_utf8(raw);
  return true;
}
