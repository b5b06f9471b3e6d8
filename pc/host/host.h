// The real world under the PC: the clock the machine runs on, the sysop's
// terminal (a view of the 80x25 cells and a keyboard) and the host's own
// standard error.  The machine only ever asks the host three things: what time
// it is, to wait until a deadline or some input, and to show or take things.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {
struct Screen;
}

namespace pc::host {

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
  DateTime date_time() const;
  DateTime start() const { return start_; }
  void set_start(const DateTime& dt) { start_ = dt; }

 private:
  DateTime start_;
};

// Runs at the speed of the host's monotonic clock, plus whatever fast pauses
// skipped.
class RealClock : public Clock {
 public:
  RealClock();
  std::uint64_t now_ns() const override;
  void advance(std::uint64_t ns) override { skipped_ns_ += ns; }
  bool is_virtual() const override { return false; }
  std::uint64_t real_ns() const override;

 private:
  std::uint64_t origin_ns_;
  std::uint64_t skipped_ns_ = 0;
};

class VirtualClock : public Clock {
 public:
  std::uint64_t now_ns() const override { return now_ns_; }
  void advance(std::uint64_t ns) override { now_ns_ += ns; }
  bool is_virtual() const override { return true; }

 private:
  std::uint64_t now_ns_ = 0;
};

// One key as the BIOS keeps it: scan code in the high byte, ASCII in the low.
struct KeyEvent {
  std::uint16_t code = 0;
  bool ctrl_break = false;  // Ctrl-C / Ctrl-Break rather than a key
};

// The sysop's terminal.  A view that is not shown still keeps nothing: the
// cells live in the BIOS video model.
class Console {
 public:
  virtual ~Console() = default;
  // Draws the screen; `force` when the machine is about to sleep.
  virtual void present(const Screen& screen) = 0;
  // One key from the sysop's keyboard, if any.
  virtual bool poll_key(KeyEvent& key) = 0;
  // A descriptor that becomes readable when a key arrives, or -1.
  virtual int wake_fd() const { return -1; }
  // True while the view is up on a terminal.
  virtual bool showing() const { return false; }
};

// The host as the machine sees it.
class Host {
 public:
  Host(Clock& clock, Console* console) : clock_(clock), console_(console) {}
  virtual ~Host() = default;

  Clock& clock() { return clock_; }
  Console* console() { return console_; }

  // Pauses (the runtime's delay) take no time: the clock is moved instead.
  bool fast_pauses() const { return fast_pauses_; }
  void set_fast_pauses(bool on) { fast_pauses_ = on; }

  // Descriptors whose input should wake a sleeping machine (lines).
  void add_wake_fd(int fd);
  void remove_wake_fd(int fd);

  // Waits until machine time reaches `deadline_ns` or host input may be ready.
  // A virtual clock is moved to the deadline.  May return early.
  virtual void wait_until(std::uint64_t deadline_ns);

  // The host's standard error: where DOS output goes while no view is shown.
  virtual void write_error(const char* data, std::size_t n);
  // A line for the sysop's log (the PC's debug port): the host's standard
  // error, but while the view is up on a terminal it would be drawn over it,
  // so there it waits until the view is gone (flush_log).
  void log_error(const char* data, std::size_t n);
  void flush_log();

 private:
  Clock& clock_;
  Console* console_;
  bool fast_pauses_ = false;
  std::string held_log_;
  int wake_fds_[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

}  // namespace pc::host
