// Standard error on Windows: the sysop's console or the BBS's log, unless
// it is the caller's own line (a BBS that relays standard output and error
// through one pipe); then the messages go to the system's debugger output
// (OutputDebugString, which a sysop's debug viewer shows), one a line.
#include "host/error_output.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

#include "host/win32/win32_host.h"

namespace host {

namespace {

std::function<bool(int)> caller_line_check;

void write_standard_error(const char* data, std::size_t n) {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  while (n > 0) {
    DWORD w = 0;
    if (!WriteFile(err, data, static_cast<DWORD>(n), &w, nullptr) || w == 0) return;
    data += w;
    n -= w;
  }
}

void write_debugger_output(std::string_view text) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string line(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    OutputDebugStringA((line + "\n").c_str());
  }
}

}  // namespace

void set_caller_line_check(std::function<bool(int fd)> carries) { caller_line_check = std::move(carries); }

bool error_output_is_callers() {
  return caller_line_check && caller_line_check(handle_number(GetStdHandle(STD_ERROR_HANDLE)));
}

void write_error_output(const char* data, std::size_t n) {
  if (n == 0) return;
  if (error_output_is_callers()) {
    write_debugger_output(std::string_view(data, n));
    return;
  }
  write_standard_error(data, n);
}

void say(const std::string& text) {
  std::string line = "tavro: " + text + "\n";
  write_error_output(line.data(), line.size());
}

}  // namespace host
