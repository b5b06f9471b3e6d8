// TAVRO_CLOCK's value: the start date and time, and ",fast".
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/clock_setting.h"

namespace {

// What a setting gave, as one text: "2026-12-22 23:50:00" and " fast", or
// "refused".
std::string read_setting(const std::string& value) {
  host::ClockSetting got;
  if (!host::parse_clock_setting(value, got)) return "refused";
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d%s", got.start.year, got.start.month, got.start.day,
                got.start.hour, got.start.minute, got.start.second, got.fast ? " fast" : "");
  return text;
}

TEST(ClockSetting, ReadsTheStartAndFastOrRefusesTheValue) {
  struct Case {
    const char* value;
    const char* read;
  };
  const Case cases[] = {
      {"2026-12-22T23:50:00", "2026-12-22 23:50:00"},
      {"2026-12-22T23:50:00,fast", "2026-12-22 23:50:00 fast"},
      {"2028-02-29T00:00:59", "2028-02-29 00:00:59"},  // a leap day
      {"1980-01-01T00:00:00", "1980-01-01 00:00:00"},  // DOS's first day
      {"2099-12-31T23:59:59,fast", "2099-12-31 23:59:59 fast"},
      {"2026-12-22T23:50:00,", "refused"},           // a comma with nothing after it
      {"2026-12-22T23:50:00,slow", "refused"},       // only "fast" may follow
      {"2026-12-22T23:50:00,fast,fast", "refused"},  // and only once
      {"2026-12-22T23:50:00fast", "refused"},        // without its comma
      {",fast", "refused"},
      {"2026-04-31T12:00:00", "refused"},  // 31 April
      {"2027-02-29T12:00:00", "refused"},  // no leap year
      {"1979-12-31T23:59:59", "refused"},  // before DOS's dates
      {"2026-12-22T24:00:00", "refused"},
      {"2026-12-22 23:50:00", "refused"},
      {"2026-12-22", "refused"},
      {"", "refused"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_setting(c.value), c.read) << c.value;
}

}  // namespace
