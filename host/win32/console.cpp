/*
 * Shows the PC screen on the process's console and reads the sysop's keys from it. The first frame
 * presented switches the console to the alternate screen; each later one is compared with the kept
 * copy of the last, so that just the differences are written. Keys are taken from the console's
 * input queue by polling, and a resize found there triggers a full redraw. Suspending, leaving or
 * destroying the view puts back the modes and code page saved at construction.
 */
#include "host/win32/console.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "host/terminal_frame.h"
#include "host/win32/console_keys.h"
#include "host/win32/win32_host.h"

namespace host {

namespace {

constexpr char kEnterView[] = "\x1b[?1049h\x1b[H\x1b[2J";
constexpr char kLeaveView[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

class Win32Console : public SysopWindow {
 public:
  Win32Console(HANDLE in, HANDLE out) : in_(in), out_(out), strings_(ansi_terminal_strings()) {
    GetConsoleMode(in_, &saved_in_mode_);
    GetConsoleMode(out_, &saved_out_mode_);
    saved_output_cp_ = GetConsoleOutputCP();
  }
  ~Win32Console() override { take_down(); }
  Win32Console(const Win32Console&) = delete;
  Win32Console& operator=(const Win32Console&) = delete;

  // Needs no setup call: a view that is down comes up here. `last_` is then empty, so render_frame
  // gets nullptr and takes the screen for freshly cleared, which bring_up has just made true.
  void present(const textmode::Screen& screen) override {
    if (!up_) bring_up();
    std::string text;
    render_frame(last_ ? &*last_ : nullptr, screen, strings_, textmode::Screen::kRows, textmode::Screen::kCols,
                 state_, text);
    last_ = screen;
    write(text);
  }

  bool poll_key(pc::backend::KeyEvent& key) override {
    for (;;) {
      DWORD waiting = 0;
      // ReadConsoleInputW blocks on an empty queue, so the count is checked before each read to
      // keep polling from stalling the caller.
      if (!GetNumberOfConsoleInputEvents(in_, &waiting) || waiting == 0) return false;
      INPUT_RECORD rec;
      DWORD n = 0;
      if (!ReadConsoleInputW(in_, &rec, 1, &n) || n == 0) return false;
      if (rec.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        redraw_whole();
        continue;
      }
      if (rec.EventType != KEY_EVENT || !rec.Event.KeyEvent.bKeyDown) continue;
      ConsoleKey k;
      k.virtual_key = rec.Event.KeyEvent.wVirtualKeyCode;
      k.ch = static_cast<char16_t>(rec.Event.KeyEvent.uChar.UnicodeChar);
      k.control_state = rec.Event.KeyEvent.dwControlKeyState;
      // A record that gives no PC key, such as Shift pressed alone, does not end the poll; the
      // loop goes on to the next one.
      if (bios_key_of(k, key)) return true;
    }
  }

  int wake_fd() const override { return handle_number(in_); }
  bool showing() const override { return up_; }

  int suspend() override {
    take_down();
    return handle_number(out_);
  }

  void resume(const textmode::Screen& screen) override {
    last_.reset();
    present(screen);
  }

  void leave_last_frame() override {
    if (!up_) return;
    // Copied first because take_down empties `last_`; the lines must be written after it, or they
    // would land on the alternate screen and vanish with it.
    std::optional<textmode::Screen> shown = last_;
    take_down();
    if (!shown) return;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    int cols = GetConsoleScreenBufferInfo(out_, &info) && info.dwSize.X > 0 ? info.dwSize.X : textmode::Screen::kCols;
    std::string lines;
    render_lines(*shown, strings_, cols, lines);
    // The glyphs are UTF-8: the console's own code page may not be.
    UINT cp = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    write(lines);
    SetConsoleOutputCP(cp);
  }

 private:
  void bring_up() {
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleMode(out_, ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN);
    // Ctrl-C comes as a key, as from a raw terminal; Ctrl-Break and the
    // window's closing still reach the console's Ctrl handler.
    SetConsoleMode(in_, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
    write(kEnterView);
    state_ = TerminalState{};
    up_ = true;
  }

  void take_down() {
    if (!up_) return;
    // Must precede the mode restore: the saved output mode may lack VT processing, and the
    // sequence would then not be acted on.
    write(kLeaveView);
    SetConsoleMode(in_, saved_in_mode_);
    SetConsoleMode(out_, saved_out_mode_);
    SetConsoleOutputCP(saved_output_cp_);
    up_ = false;
    last_.reset();
  }

  // A resized window may have lost or moved anything: all of it again.
  void redraw_whole() {
    if (!up_ || !last_) return;
    textmode::Screen screen = *last_;
    last_.reset();
    state_ = TerminalState{};
    write("\x1b[H\x1b[2J");
    present(screen);
  }

  void write(const std::string& text) {
    const char* p = text.data();
    std::size_t n = text.size();
    // WriteFile may accept part of the text: if 4096 of 5000 bytes go, the next pass sends the
    // other 904. An error or a zero count drops the rest rather than looping forever.
    while (n > 0) {
      DWORD w = 0;
      if (!WriteFile(out_, p, static_cast<DWORD>(n), &w, nullptr) || w == 0) return;
      p += w;
      n -= w;
    }
  }

  HANDLE in_, out_;
  TerminalStrings strings_;
  TerminalState state_;
  // The frame on the console; empty makes the next present draw in full. It is always empty while
  // `up_` is false.
  std::optional<textmode::Screen> last_;
  bool up_ = false;
  DWORD saved_in_mode_ = 0, saved_out_mode_ = 0;
  UINT saved_output_cp_ = 0;
};

}  // namespace

std::unique_ptr<SysopWindow> open_sysop_console() {
  const char* setting = std::getenv("TAVRO_CONSOLE");
  if (setting && std::strcmp(setting, "none") == 0) return nullptr;
  // The console itself, whatever the standard handles were redirected to
  // (a BBS that relays the caller on standard I/O).
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
  HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  DWORD mode;
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &mode) ||
      !GetConsoleMode(out, &mode)) {
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    return nullptr;
  }
  return std::make_unique<Win32Console>(in, out);
}

}  // namespace host
