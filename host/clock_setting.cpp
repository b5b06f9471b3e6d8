/*
 * Splits an optional suffix off the setting, has the rest parsed as a date and time, and fills the
 * result only when both succeed.
 */
#include "host/clock_setting.h"

namespace host {

bool parse_clock_setting(const std::string& value, ClockSetting& out) {
  std::string text = value;
  bool fast = false;
  if (auto comma = text.find(','); comma != std::string::npos) {
    if (text.substr(comma + 1) != "fast") return false;
    fast = true;
    text.resize(comma);
  }
  pc::backend::DateTime start;
  if (!pc::backend::parse_date_time(text.c_str(), start)) return false;
  out.start = start;
  out.fast = fast;
  return true;
}

}  // namespace host
