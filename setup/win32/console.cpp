// tavroset's console in a Windows console window: the console's own VT
// processing draws the ANSI colours and the clear screen that
// setup/console.cpp writes, in UTF-8 (CP437 shown as its Unicode
// characters), keys come from ReadConsoleInput and lines from the console's
// own line editing.  See console.h.  When standard input is not a console
// (a script feeding keys through a pipe), keys and lines are bytes, as on
// any other host.
#include "setup/console.h"

#include <windows.h>

#include <cstdint>

#include "setup/console_system.h"

namespace {

HANDLE g_in = INVALID_HANDLE_VALUE;
HANDLE g_out_handle = INVALID_HANDLE_VALUE;
bool g_console_in = false;   // standard input is a console
bool g_console_out = false;  // standard output is a console
DWORD g_saved_in_mode = 0, g_saved_out_mode = 0;
UINT g_saved_output_cp = 0;

void give_console_back() {
  static const char kReset[] = "\x1b[0m";
  console_write(kReset, sizeof kReset - 1);
  if (g_console_in) SetConsoleMode(g_in, g_saved_in_mode);
  if (g_console_out) {
    SetConsoleMode(g_out_handle, g_saved_out_mode);
    SetConsoleOutputCP(g_saved_output_cp);
  }
}

// Ctrl-C, Ctrl-Break or the window closing: the console is left as it was
// found, then the default handler ends the program.
BOOL WINAPI on_console_event(DWORD) {
  give_console_back();
  return FALSE;
}

// Keys without the console's line editing or echo; Ctrl-C still a signal.
void key_mode() {
  if (g_console_in) SetConsoleMode(g_in, ENABLE_PROCESSED_INPUT);
}

void line_mode() {
  if (g_console_in) SetConsoleMode(g_in, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
}

bool is_modifier(WORD vk) {
  return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_CAPITAL || vk == VK_NUMLOCK ||
         vk == VK_SCROLL || vk == VK_LWIN || vk == VK_RWIN;
}

// One key pressed in the console window.
int read_console_key() {
  for (;;) {
    INPUT_RECORD rec;
    DWORD n = 0;
    if (!ReadConsoleInputW(g_in, &rec, 1, &n) || n == 0) return kKeyEof;
    if (rec.EventType != KEY_EVENT || !rec.Event.KeyEvent.bKeyDown) continue;
    const KEY_EVENT_RECORD& k = rec.Event.KeyEvent;
    if (is_modifier(k.wVirtualKeyCode)) continue;
    wchar_t ch = k.uChar.UnicodeChar;
    bool alt = (k.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
    // An Alt-letter, an arrow or a function key, or a letter outside ASCII.
    if (ch == 0 || ch >= 0x80 || alt) return kKeyOther;
    return ch;
  }
}

// The text as UTF-8.
std::string utf8_of(const std::wstring& w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

void console_write(const char* data, std::size_t size) {
  while (size > 0) {
    DWORD n = 0;
    if (!WriteFile(g_out_handle, data, static_cast<DWORD>(size), &n, nullptr) || n == 0) return;
    data += n;
    size -= n;
  }
}

int console_read_byte() {
  unsigned char b;
  DWORD n = 0;
  if (!ReadFile(g_in, &b, 1, &n, nullptr) || n != 1) return -1;
  return b;
}

void con_open() {
  g_in = GetStdHandle(STD_INPUT_HANDLE);
  g_out_handle = GetStdHandle(STD_OUTPUT_HANDLE);
  g_console_in = GetConsoleMode(g_in, &g_saved_in_mode) != 0;
  g_console_out = GetConsoleMode(g_out_handle, &g_saved_out_mode) != 0;
  if (g_console_out) {
    g_saved_output_cp = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
    // "\n" moves down without going back to column 1, as on the PC.
    SetConsoleMode(g_out_handle,
                   ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN);
  }
  if (g_console_in || g_console_out) SetConsoleCtrlHandler(on_console_event, TRUE);
  key_mode();
}

void con_close() {
  con_flush();
  give_console_back();
  if (g_console_in || g_console_out) SetConsoleCtrlHandler(on_console_event, FALSE);
  g_console_in = g_console_out = false;
}

int con_getkey() {
  con_flush();
  if (g_console_in) {
    key_mode();
    return read_console_key();
  }
  int c = console_read_byte();
  if (c < 0) return kKeyEof;
  return c >= 0x80 ? kKeyOther : c;
}

bool con_getline(std::string& line) {
  con_flush();
  std::string raw;
  if (g_console_in) {
    line_mode();
    std::wstring text;
    for (;;) {
      wchar_t buf[256];
      DWORD n = 0;
      if (!ReadConsoleW(g_in, buf, 256, &n, nullptr) || n == 0) {
        key_mode();
        return false;
      }
      text.append(buf, n);
      if (text.back() == L'\n') break;
      if (text.size() > kMaxLine) text.erase(kMaxLine);
    }
    key_mode();
    raw = utf8_of(text);
    raw.pop_back();
  } else if (!read_byte_line(raw)) {
    return false;
  }
  line = line_of_input(raw);
  return true;
}
