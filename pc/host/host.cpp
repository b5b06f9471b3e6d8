/*
 * Turns host time into the PC's date and time, waits for deadlines or input, and writes to the
 * host's standard error. A clock adds elapsed machine time to its start date by way of a day
 * count, so date_time and parse_date_time both rest on the same pair of calendar conversions. The
 * wait sleeps on the console's and the registered descriptors, or just moves a virtual clock. Log
 * text held while the view is up stays in one buffer until flush_log, which later log lines call
 * first to keep their order.
 */
#include "pc/host/host.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace pc::host {

namespace {

std::uint64_t monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

}  // namespace

long days_from_civil(int y, int m, int d) {
  // Years are counted from March, so a leap day falls at the end: 1970-01-01 becomes year 1969,
  // day 306, and the result is 0.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

DateTime civil_from_days(long z) {
  DateTime t;
  long days = z;
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2));
  // The added 7 keeps days before 1970 positive: -1 gives 10 % 7 = 3, a Wednesday.
  t.weekday = static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  return t;
}

bool parse_date_time(const char* text, DateTime& out) {
  int y, mo, d, h, mi, s;
  char tail;
  // A seventh conversion means text follows the seconds, so only exactly six is accepted.
  if (std::sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return false;
  if (y < 1980 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || h < 0 ||
      mi < 0 || s < 0)
    return false;
  DateTime check = civil_from_days(days_from_civil(y, mo, d));
  if (check.day != d) return false;  // 31 April and the like
  out = check;
  out.hour = h;
  out.minute = mi;
  out.second = s;
  out.hundredths = 0;
  return true;
}

DateTime Clock::date_time() const {
  std::uint64_t ns = now_ns();
  std::uint64_t start_cs = (static_cast<std::uint64_t>(start_.hour) * 3600 + start_.minute * 60 + start_.second) * 100 +
                           start_.hundredths;
  // Counted in hundredths, 8,640,000 to a day: a start at 23:59:59.00 plus 2 s gives 8,640,100,
  // which carries one day and leaves 00:00:01.00.
  std::uint64_t cs = start_cs + ns / 10'000'000;
  long days = days_from_civil(start_.year, start_.month, start_.day) + static_cast<long>(cs / 8'640'000);
  cs %= 8'640'000;
  DateTime t = civil_from_days(days);
  t.hour = static_cast<int>(cs / 360'000);
  t.minute = static_cast<int>(cs / 6000 % 60);
  t.second = static_cast<int>(cs / 100 % 60);
  t.hundredths = static_cast<int>(cs % 100);
  return t;
}

// The wall clock is read only here; later changes to the host's time do not move the PC's date.
RealClock::RealClock() : origin_ns_(monotonic_ns()) {
  timespec wall;
  clock_gettime(CLOCK_REALTIME, &wall);
  time_t now = wall.tv_sec;
  tm local;
  localtime_r(&now, &local);
  DateTime t = civil_from_days(days_from_civil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday));
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  t.hundredths = static_cast<int>(wall.tv_nsec / 10'000'000);
  set_start(t);
}

std::uint64_t RealClock::now_ns() const { return monotonic_ns() - origin_ns_ + skipped_ns_; }

std::uint64_t RealClock::real_ns() const { return monotonic_ns() - origin_ns_; }

void Host::add_wake_fd(int fd) {
  for (int& w : wake_fds_) {
    if (w < 0) {
      w = fd;
      return;
    }
  }
}

void Host::remove_wake_fd(int fd) {
  for (int& w : wake_fds_) {
    if (w == fd) w = -1;
  }
}

void Host::wait_until(std::uint64_t deadline_ns) {
  std::uint64_t now = clock_.now_ns();
  // Also keeps the unsigned subtraction below from wrapping.
  if (deadline_ns <= now) return;
  if (clock_.is_virtual()) {
    clock_.advance(deadline_ns - now);
    return;
  }
  // One slot for the console and eight for wake_fds_; enlarging that table means enlarging this
  // array.
  pollfd fds[9];
  int n = 0;
  if (console_ && console_->wake_fd() >= 0) fds[n++] = {console_->wake_fd(), POLLIN, 0};
  for (int w : wake_fds_) {
    if (w >= 0) fds[n++] = {w, POLLIN, 0};
  }
  std::uint64_t wait_ns = deadline_ns - now;
  timespec ts{static_cast<time_t>(wait_ns / 1'000'000'000ull), static_cast<long>(wait_ns % 1'000'000'000ull)};
  ppoll(fds, static_cast<nfds_t>(n), &ts, nullptr);
}

void Host::write_error(const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(2, data, n);
    if (w < 0 && errno == EINTR) continue;
    // Any other error drops the rest of the text.
    if (w <= 0) return;
    data += w;
    n -= static_cast<std::size_t>(w);
  }
}

}  // namespace pc::host

namespace pc::host {

void Host::log_error(const char* data, std::size_t n) {
  if (console_ && console_->showing() && ::isatty(2)) {
    held_log_.append(data, n);
    return;
  }
  flush_log();
  write_error(data, n);
}

void Host::flush_log() {
  if (held_log_.empty()) return;
  std::string held;
  // Emptied before writing, so the held text goes out once.
  held.swap(held_log_);
  write_error(held.data(), held.size());
}

}  // namespace pc::host
