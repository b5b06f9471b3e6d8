// tavroset's console output on every system: ANSI colours and clear screen,
// CP437 shown in UTF-8, gathered and written in one go before each read;
// and the text of a line read.  See console.h.
#include "setup/console.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "setup/console_system.h"
#include "textmode/colour.h"
#include "textmode/cp437.h"

namespace {

std::string g_out;  // pending output, written in one go before each read

}  // namespace

void con_color(int pc_color) {
  char sgr[16];
  std::snprintf(sgr, sizeof sgr, "\x1b[0;%s3%d;40m", (pc_color & textmode::colour::kBright) ? "1;" : "",
                textmode::ansi_colour(pc_color));
  g_out += sgr;
}

void con_clear() { g_out += "\x1b[H\x1b[2J"; }

void con_puts(const char* text) {
  for (const char* p = text; *p; ++p) {
    auto b = static_cast<unsigned char>(*p);
    if (b < 0x20 || b == 0x7F) {
      g_out += static_cast<char>(b);
    } else {
      textmode::append_utf8(g_out, textmode::cp437_to_unicode(b));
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
  for (char ch : text) textmode::append_utf8(g_out, textmode::cp437_glyph(static_cast<unsigned char>(ch)));
}

void con_put_bytes(const std::string& bytes) { g_out += bytes; }

void con_bell() { g_out += '\a'; }

void con_flush() {
  console_write(g_out.data(), g_out.size());
  g_out.clear();
}

bool read_byte_line(std::string& raw) {
  for (;;) {
    int c = console_read_byte();
    if (c < 0) return false;
    if (c == '\n') return true;
    if (raw.size() < kMaxLine) raw += static_cast<char>(c);
  }
}

std::string line_of_input(std::string raw) {
  if (!raw.empty() && raw.back() == '\r') raw.pop_back();
  std::string out;
  for (std::size_t i = 0; i < raw.size();) {
    textmode::Utf8Char u = textmode::decode_utf8(std::string_view(raw).substr(i));
    if (u.valid && u.cp >= 0x80) {
      int b = textmode::unicode_to_cp437(u.cp);
      out += static_cast<char>(b < 0 ? '?' : b);
      i += u.length;
    } else {
      out += raw[i];
      ++i;
    }
  }
  return out;
}
