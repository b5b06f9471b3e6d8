// The clock the PC runs on, as the PC sees it: machine time in nanoseconds
// since the machine was switched on, and the date and time it started at.
// The host implements a real one; tests use the virtual one below.
#pragma once

#include <cstdint>

namespace pc::backend {

// A date and time on the PC's clock.
struct DateTime {
  int year = 2000, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
  int weekday = 6;  // 0 = Sunday
};

// Days since 1970-01-01 of a proleptic Gregorian date.
long days_from_civil(int year, int month, int day);
// The date of a day count since 1970-01-01, with its weekday.
DateTime civil_from_days(long days);
// Parses YYYY-MM-DDTHH:MM:SS; false when malformed.
bool parse_date_time(const char* text, DateTime& out);

// Machine time starts at 0 when the machine is switched on and never runs
// backwards; the PC's date and time are the start date and time plus it.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t now_ns() const = 0;
  // Moves machine time on by `ns` without waiting (a virtual clock's step, a
  // fast pause on a real one).
  virtual void advance(std::uint64_t ns) = 0;
  // True when machine time only moves by advance().
  virtual bool is_virtual() const = 0;
  // Machine time less what advance() skipped on a real clock: the time other
  // processes see pass, which a wait on one of them (a file lock) must count.
  virtual std::uint64_t real_ns() const { return now_ns(); }
  DateTime date_time() const { return date_time_at(now_ns()); }
  // The date and time `ns` of machine time after the start.
  DateTime date_time_at(std::uint64_t ns) const;
  DateTime start() const { return start_; }
  void set_start(const DateTime& dt) { start_ = dt; }

 private:
  DateTime start_;
};

// A clock that moves only when told to: the tests' clock, on which a pause
// or a time-out takes no real time.
class VirtualClock : public Clock {
 public:
  std::uint64_t now_ns() const override { return now_ns_; }
  void advance(std::uint64_t ns) override { now_ns_ += ns; }
  bool is_virtual() const override { return true; }

 private:
  std::uint64_t now_ns_ = 0;
};

}  // namespace pc::backend
