/*
 * Date arithmetic goes through a day count and back, so validating a parsed date and carrying
 * machine time past midnight share one set of leap-year and month-end rules.
 */
#include "pc/backend/clock.h"

#include <cstdio>

namespace pc::backend {

long days_from_civil(int y, int m, int d) {
  // Years run from March, putting the leap day last: January and February belong to the year
  // before.
  y -= m <= 2;
  // Rounds down for negative years too: -1 gives era -1 and yoe 399.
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
  // The added 7 keeps days before 1970 non-negative: -1 gives 10 % 7 = 3, Wednesday.
  t.weekday = static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  return t;
}

bool parse_date_time(const char* text, DateTime& out) {
  int y, mo, d, h, mi, s;
  char tail;
  // A seventh conversion means trailing text, so exactly six is required.
  if (std::sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return false;
  if (y < 1980 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || h < 0 ||
      mi < 0 || s < 0)
    return false;
  // An impossible day rolls over, 31 April to 1 May; `out` stays untouched on failure.
  DateTime check = civil_from_days(days_from_civil(y, mo, d));
  if (check.day != d) return false;  // 31 April and the like
  out = check;
  out.hour = h;
  out.minute = mi;
  out.second = s;
  out.hundredths = 0;
  return true;
}

DateTime Clock::date_time_at(std::uint64_t ns) const {
  std::uint64_t start_cs = (static_cast<std::uint64_t>(start_.hour) * 3600 + start_.minute * 60 + start_.second) *
                               100 +
                           start_.hundredths;
  // Whole hundredths only: 23:59:59.50 plus one second is 8640050, the next day at 00:00:00.50.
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

}  // namespace pc::backend
