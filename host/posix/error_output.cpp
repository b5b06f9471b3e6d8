/*
 * Writes messages to descriptor 2, or to the system log when that descriptor carries the caller's
 * line. The choice is made afresh on each write, so a newly installed check counts from the next
 * message.
 */
#include "host/error_output.h"

#include "host/posix/raw_terminal.h"

#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>

namespace host {

namespace {

std::function<bool(int)> caller_line_check;

void write_fd2(const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(2, data, n);
    if (w < 0 && errno == EINTR) continue;
    // A short write loops for the rest; an error other than EINTR drops what is left.
    if (w <= 0) return;
    data += w;
    n -= static_cast<std::size_t>(w);
  }
}

// One entry a line; the log names the program itself, so a line's own
// "tavro: " goes, and so do the line ends DOS's text output adds.
void write_syslog(std::string_view text) {
  static bool opened = false;
  if (!opened) {
    ::openlog("tavro", LOG_PID, LOG_USER);
    opened = true;
  }
  constexpr std::string_view kPrefix = "tavro: ";
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a final newline the rest is the last line, and the empty view ends the loop: "tavro:
    // a\r\n\nb" logs "a" and "b", the blank line skipped below.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, kPrefix.size()) == kPrefix) line.remove_prefix(kPrefix.size());
    if (line.empty()) continue;
    ::syslog(LOG_WARNING, "%.*s", static_cast<int>(line.size()), line.data());
  }
}

}  // namespace

void set_caller_line_check(std::function<bool(int fd)> carries) { caller_line_check = std::move(carries); }

// Until a check is set, leads_session_on decides.
bool error_output_is_callers() { return caller_line_check ? caller_line_check(2) : leads_session_on(2); }

void write_error_output(const char* data, std::size_t n) {
  if (n == 0) return;
  if (error_output_is_callers()) {
    write_syslog(std::string_view(data, n));
    return;
  }
  write_fd2(data, n);
}

void say(const std::string& text) {
  std::string line = "tavro: " + text + "\n";
  write_error_output(line.data(), line.size());
}

}  // namespace host
